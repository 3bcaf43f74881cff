// Texte du guide intégré. Une rubrique par ligne « # » ; chaque ligne non vide
// est un paragraphe, une puce (« - ») ou un sous-titre (« ## »).
#include "app/guide_texte.h"

namespace app::guide_texte {

// The raw literal keeps quotes, backslashes and line breaks as typed, and ends only at the closing
// delimiter that repeats the word guide. Do not wrap a long paragraph: each physical line is a
// block of its own, and a wrapped line starting with « # » and a space would open a new section.
// The text refers to its own sections by title, for example « Mises à jour » or « Fenêtre Outils
// », so renaming a title means updating those mentions too. The header's extern declaration must
// stay visible here, since a namespace-level const would otherwise be local to this source.
const QStringView GUIDE = uR"guide(
# Bienvenue
TavuGestion gère les clients et le stock d'un commerce qui vend à crédit à ses clients habituels. Il fonctionne sans internet, sur un seul ordinateur ou sur plusieurs ordinateurs reliés entre eux au bureau ou au magasin.
Le logiciel réunit deux applications, qui partagent le même compte, le même écran d'accueil, la même apparence et la même sauvegarde :
- TavuClient : les clients et ce qu'ils doivent, les bons de livraison (« BL »), les paiements, les chèques et les effets, l'échéancier, les tarifs, les devis et les bons de commande, le chiffre d'affaires et les statistiques.
- TavuStock : le stock de chaque dépôt ou magasin, les mouvements (entrées, sorties, casse), les transferts entre dépôts, l'inventaire, le comptage physique, les fournisseurs et les achats.
Les deux applications sont reliées : un bon de livraison saisi dans TavuClient fait sortir la marchandise du dépôt choisi dans TavuStock, et un bon de retour la remet en stock. Les articles sont les mêmes des deux côtés : un article créé, renommé ou archivé dans l'une l'est aussi dans l'autre.
Pour toute question, le menu « Aide » de chaque application contient « Contact et assistance… » avec le téléphone et l'adresse e-mail de l'assistance.

## Comment lire ce guide
La liste de gauche donne les rubriques du guide ; cliquez sur une rubrique pour la lire à droite. Le champ de recherche en haut garde seulement les rubriques qui contiennent le mot tapé et surligne ce mot en jaune (Ctrl+F place le curseur dans ce champ).
Les noms de boutons, de menus, de colonnes, de statuts et de messages sont écrits entre guillemets « … », tels qu'ils apparaissent à l'écran.
Un chemin dans le logiciel s'écrit avec des « > » entre les étapes : Outils > Paramètres > Sauvegarde veut dire : cliquez sur « Outils » en haut de la fenêtre, puis sur « Paramètres… », puis sur l'onglet « Sauvegarde ».
Un bouton dont le texte finit par « … » ouvre une fenêtre ; un bouton marqué « ▾ » ouvre un menu. Un mot en MAJUSCULES est important. Les touches du clavier s'écrivent Ctrl+S, F1, F4, F11.
Le bouton « Copier tout le guide » met le guide entier dans le presse-papiers, pour le coller ailleurs (par exemple dans un message ou chez un assistant).

# Démarrer TavuGestion
## Ouverture
1. Double-cliquez sur l'icône de TavuGestion.
2. Au tout premier démarrage, le logiciel demande le rôle de cet ordinateur : poste principal (il garde les données) ou poste qui se connecte au poste principal (poste secondaire). Sur le poste principal, vous créez ensuite le compte administrateur avec un nom d'utilisateur, un mot de passe et un numéro de secours (par exemple un numéro de téléphone) : gardez ce numéro confidentiel, il permet de retrouver l'accès si le mot de passe est oublié.
3. À chaque démarrage, tapez votre nom d'utilisateur et votre mot de passe, puis « Se connecter ».
4. L'écran d'accueil s'ouvre : il propose seulement les applications que votre compte a le droit d'ouvrir.

## Écran d'accueil (choix du module)
L'écran d'accueil montre le nom et le logo de l'entreprise, un mot de bienvenue, la date et l'heure, et deux grands boutons : « TavuClient » et « TavuStock ». Cliquez sur l'un pour ouvrir cette application ; la touche Entrée ouvre TavuClient. Un bouton grisé porte la bulle « Accès non autorisé pour ce compte. ».
Quand une nouvelle version est disponible, une bande verte s'affiche en haut de l'écran d'accueil : elle suit le téléchargement puis propose « Installer maintenant » ou « À la fermeture » (voir la rubrique « Mises à jour »).
Une seule application est ouverte à la fois : pour passer de l'une à l'autre, revenez à l'écran d'accueil. Les fenêtres restent prêtes en mémoire, elles se rouvrent donc tout de suite. Le fond, le logo et le mot de bienvenue se règlent dans Outils > Paramètres > Affichage. Fermer l'écran d'accueil (croix ou Échap) ferme TavuGestion.

## Se déplacer
La barre de gauche liste les pages de l'application, rangées par groupes. Le bouton ☰ en haut de la page range la barre pour ne garder que les icônes et laisser plus de place aux tableaux ; un nouveau clic la ressort.
En haut de chaque page, son titre est suivi d'une phrase qui dit à quoi elle sert.
« Retour à l'accueil », en bas de la barre de gauche (ou Ctrl+R), revient à l'écran d'accueil sans rien fermer.
Pour tout fermer, cliquez sur la croix rouge de la fenêtre ou sur Fichier > Quitter (Ctrl+Q) : TavuGestion fait alors la sauvegarde de fermeture, puis s'arrête.
F11 passe en plein écran et en ressort. L'année de travail se choisit au pied de la barre de gauche (voir « Notions de base »).

## Les menus du haut
Chaque application a trois menus en haut : « Fichier », « Outils » et « Aide ».
« Fichier » et « Outils » ouvrent une fenêtre à onglets : chaque bouton y est suivi d'une phrase qui explique ce qu'il fait. La fenêtre Fichier a les onglets « Sauvegarde », « Importer » et « Exporter », avec « Retour à l'accueil » et « Quitter » en bas ; la fenêtre Outils a, dans TavuClient, les onglets « Données », « Articles », « Réseau et comptes », « Comptabilité » et « Scan », et dans TavuStock les onglets « Articles », « Dépôts et pertes » et « Réseau et comptes », avec « Paramètres… » en bas (voir les rubriques « Fenêtre Fichier » et « Fenêtre Outils »).
« Aide » est un menu ordinaire : « Guide de TavuGestion… » (ce guide, aussi avec F1), « Contact et assistance… » et « À propos ».
Un bouton grisé ou absent est une action que votre compte n'a pas le droit de faire (par exemple un compte en lecture seule ne peut rien modifier ; certaines actions sont réservées à l'administrateur).

## Raccourcis clavier
- Ctrl+S : sauvegarde tout de suite TavuClient ET TavuStock, dans un seul fichier .zip.
- Ctrl+E : exporte vers Excel le tableau de la page affichée, tel qu'il est à l'écran.
- Ctrl+R : retour à l'écran d'accueil.
- Ctrl+Q : quitter TavuGestion (avec la sauvegarde de fermeture).
- F1 : ouvre ce guide.
- F11 : plein écran, puis retour à la fenêtre agrandie.
- F4 dans un champ de date : ouvre le calendrier.
- Ctrl+F dans ce guide : place le curseur dans la recherche.

# Notions de base
## Solde client et Instance
Chaque client a deux montants, affichés en haut de sa fiche et dans la liste des clients.
Le « Solde client » est ce que le client doit. Une livraison l'augmente ; un paiement le diminue dès que le client le remet, même si c'est un chèque ou un effet qui ne sera payé par la banque que plus tard.
L'« Instance » est ce qui reste vraiment à encaisser. Une livraison l'augmente ; un paiement en espèces ou par virement la diminue tout de suite, mais un chèque ou un effet ne la diminue qu'une fois encaissé (quand la banque l'a payé).
Un chèque ou un effet qui revient impayé annule sa déduction des deux montants : le client doit de nouveau la somme.
Exemple : un BL de 10 000 DH le 5 du mois met le solde et l'instance à 10 000 DH. Le client remet un chèque de 10 000 DH à échéance du mois prochain : le solde passe à 0,00 DH, l'instance reste à 10 000 DH. Le mois prochain, le chèque est encaissé : l'instance passe à 0,00 DH. S'il revient impayé, le solde et l'instance reviennent à 10 000 DH.
Un montant positif est une dette du client, un montant négatif une avance du client (il a payé plus qu'il n'a reçu).

## Les types d'opération (fiche client)
- « Livraison » : une ligne d'un bon de livraison (un article, une quantité, un prix). Elle augmente le solde et l'instance et fait sortir la marchandise du stock.
- « Paiement » : de l'argent ou un titre remis par le client (espèce, virement, versement espèce, chèque à vue, chèque à échéance, effet). Un chèque ou un effet est d'abord « En attente ».
- « Encaissement » : le chèque ou l'effet est payé par la banque ; il diminue l'instance.
- « Impayé » : le chèque ou l'effet est revenu sans être payé ; le client doit de nouveau la somme.
- « Avoir financier » : une remise d'argent accordée au client (geste commercial, erreur de prix) ; il diminue ce qu'il doit.
- « Avoir marchandise » : le client rend de la marchandise (bon de retour) ; il diminue ce qu'il doit et la marchandise revient en stock.
- « BL annulé » : un bon de livraison annulé, qui garde son numéro mais ne compte plus, ni dans le solde ni dans le chiffre d'affaires ni dans le stock.

## Numéros
Les numéros de BL sont faits de l'année sur deux chiffres suivie d'un compteur sur cinq chiffres : 2600001, 2600002… en 2026, puis 2700001 en 2027. Le numéro est proposé tout seul et peut être changé (sauf en mode comptable).
Le numéro de la facture est celui de son BL.
Les devis sont numérotés « D-2026-0001 », les bons de commande « BC-2026-0001 », les bons de retour « R-2026-0001 » et les transferts entre dépôts « T- » suivi de six caractères.
Un devis ou un bon de commande ne prend jamais de numéro de BL : il en reçoit un seulement quand il est transformé en bon de livraison.

## Année de travail
L'année de travail se choisit au pied de la barre de gauche. Par défaut c'est l'année en cours, qui change toute seule le 1er janvier.
Elle filtre ce que montrent la fiche client, les opérations, le chiffre d'affaires, les statistiques, les devis et commandes, les mouvements, les transferts, l'inventaire et l'historique d'un article. Une pastille rappelle l'année choisie.
Les soldes ne repartent pas de zéro : la fiche d'un client commence par une ligne « Report au 01/01 » qui reprend son solde et son instance de fin d'année précédente.
Les chèques et effets pas encore encaissés restent dans l'échéancier quelle que soit leur année.
Pour voir plusieurs années, choisissez « Toutes les années » ou utilisez le filtre de période de la page. L'année de travail ne fait que filtrer l'affichage : elle ne supprime et ne verrouille rien.

## Saisir des nombres et des dates
Un champ de montant à 0,00 se vide quand on clique dedans, et revient à 0,00 si on le laisse vide. La virgule et le point sont acceptés tous les deux (12,5 ou 12.5).
Dans un champ de date, tapez les chiffres : les barres se placent toutes seules (05012026 donne 05/01/2026). F4 ou un clic sur l'icône ouvre le calendrier. Une date impossible (31/02) est refusée avec un message.
Les prix s'entendent TVA comprise. La TVA est de 20 % par défaut ; elle se règle dans Outils > Paramètres > Entreprise.

## Tableaux
Cliquez sur l'en-tête d'une colonne pour trier ; un second clic inverse le tri.
Un clic droit sur un en-tête ouvre un menu : choisir les colonnes affichées, ajuster les largeurs, revenir à la présentation par défaut ou exporter le tableau vers Excel.
Faites glisser un en-tête pour déplacer une colonne.
Ces choix sont gardés sur cet ordinateur et retrouvés à la prochaine ouverture.

## Douchette (codes-barres)
Une douchette USB se comporte comme un clavier : elle tape le code puis appuie sur Entrée. Dans un champ d'article, un code-barres connu est remplacé aussitôt par le nom de l'article, et la touche Entrée de la douchette ne valide pas la fenêtre.
La douchette marche dans les lignes d'un bon de livraison, d'un devis ou d'un bon de commande, dans la saisie et le filtre des mouvements, dans les transferts, dans l'historique d'un article et dans les achats (simple ou facture de plusieurs articles). Les recherches des pages Stock et Articles acceptent aussi un code-barres.

# TavuClient — Accueil
La page d'accueil résume l'activité du jour en six cartes :
- « CA ce mois-ci » : le chiffre d'affaires du mois, comparé au mois dernier.
- « Solde total dû » : ce que l'ensemble des clients vous doit.
- « Impayés en cours » : les chèques et effets revenus impayés et pas encore réglés. Un clic ouvre l'échéancier avec ces impayés mis en évidence.
- « Échéances 7 jours » : les chèques et effets à encaisser dans la semaine. Un clic ouvre l'échéancier avec ces titres mis en évidence.
- « Devis / commandes en attente » : les devis et bons de commande pas encore livrés. Un clic ouvre la fenêtre « En attente et sans suite ».
- « Sans suite (cette année) » : les devis refusés, les commandes annulées et les BL annulés de l'année. Un clic ouvre la même fenêtre, sur l'onglet « Sans suite ».
Sous les cartes, la page liste les prochaines échéances et les meilleurs clients du mois.
En bas de la fenêtre, la barre d'état affiche les alertes : le nombre de chèques et effets en retard d'encaissement (cliquez dessus : l'échéancier s'ouvre avec ses filtres remis à zéro, pour être sûr de tous les voir), une copie de sauvegarde sur clé USB ou Google Drive en retard, et l'état de la synchronisation avec le poste principal.

# TavuClient — Clients
La page « Clients » liste tous les clients avec leur ville, leur commercial, leur téléphone, leur « Solde client » et leur « Instance ». La recherche trouve un client par nom, ville ou téléphone ; les filtres gardent une ville ou un commercial.
Double-cliquez sur un client (ou « Ouvrir la fiche ») pour ouvrir sa fiche.
Les boutons : « Nouveau client », « Modifier », « Archiver » (ou « Réactiver »), « Supprimer » ; sous « Plus » : « Imprimer » la liste, l'export vers Excel et « Importer… » des clients depuis un fichier.
La fiche d'un client contient : le nom ou la raison sociale (obligatoire et unique), le code client, le téléphone, la ville, l'adresse, le commercial, l'ICE (15 chiffres) et l'IF (identifiant fiscal), des notes, et un solde de départ (solde initial et instance initiale) à remplir seulement pour reprendre un client déjà suivi sur papier sans ressaisir tout son historique ; laissez-les à 0 pour un nouveau client.
Archiver un client le retire des listes sans rien effacer : ses opérations sont gardées, restent comptées dans le chiffre d'affaires, et il peut être réactivé à tout moment (cochez « Afficher les archivés », choisissez-le, puis « Réactiver »).
Supprimer efface le client et toutes ses opérations : le logiciel demande une confirmation. En mode comptable, un client qui a des bons de livraison ne peut pas être supprimé : il est archivé à la place.

# TavuClient — Fiche client
La fiche client montre l'historique d'un client : toutes ses livraisons, paiements, chèques et effets, une ligne par opération.
## En haut
En haut de la fiche : le nom du client et ses coordonnées, son « Solde client », son « Instance » et le « Total impayé » en rouge. Sous le total impayé, des liens mettent en évidence dans le tableau les lignes impayées du client (et celles réglées sans paiement enregistré).
La case « Filtrer par période » avec ses deux dates, et les boutons « Ce mois » et « Cette année », limitent les lignes affichées ; la ligne de report donne alors le solde au début de la période.
Le choix de tri range les lignes par « Date de l'opération » ou par échéance (la plus proche ou la plus ancienne d'abord ; les lignes sans échéance vont à la fin).
## Boutons de tous les jours
« Nouveau bon de livraison » ouvre le bon : en haut le client, la date, le N° BL proposé, le type de livraison et la source (dépôt) par défaut ; puis une ligne par article, avec l'activité, la source, la quantité, le prix unitaire, une remise éventuelle et le montant. Le prix proposé est le prix spécial du client pour cet article, sinon le prix de base (onglet Tarifs). Le stock du dépôt est affiché sur chaque ligne, en orange quand il devient juste et en rouge quand il manque. Un seul bouton « Enregistrer le BL » enregistre tout le bon ; la touche Entrée ne l'enregistre jamais par erreur.
« Nouveaux paiements » saisit plusieurs chèques ou paiements du client en une fois : une ligne par paiement (mode, numéro, échéance, montant, statut), puis « Enregistrer les paiements ».
« Nouvelle opération » saisit une seule opération de n'importe quel type. Pour un encaissement ou un impayé, tapez le numéro d'un chèque ou d'un effet déjà connu et appuyez sur Entrée : le montant, le mode et l'échéance se remplissent tout seuls.
« Scanner ▾ » reçoit un chèque, un effet (LCN) ou un bon de livraison photographié avec le téléphone (voir « Scan par téléphone »).
Sous « Plus » : « Nouveau bon de retour », « Nouveau devis… », « Nouveau bon de commande… », « Livrer des bons de commande… », « Voir les devis et commandes du client », « Imprimer le relevé », « Historique » (les lignes modifiées ou supprimées), « Documents scannés… » et « Revenir à la liste des clients ».
## Quand on choisit une ligne
« Modifier » (ou un double-clic) modifie seulement la ligne choisie : un article du BL, un paiement, un encaissement. « Supprimer » supprime la ligne après confirmation et recalcule les soldes ; son contenu reste lisible dans l'historique. En mode comptable, une ligne de BL ne se supprime pas : on annule le BL.
Sur une ligne de livraison, le menu « Bon de livraison ▾ » propose « Modifier le BL complet », « Imprimer le BL », « Imprimer la facture », « Annuler ce BL » (le client s'est désisté : le BL garde son numéro mais ne compte plus, et la marchandise revient en stock) et « Rétablir ce BL ».
Sur une ligne de retour, le menu « Bon de retour ▾ » propose de modifier ou d'imprimer le bon de retour.
Sur la ligne d'un chèque ou d'un effet impayé, le menu « Chèque impayé ▾ » (ou « Effet impayé ▾ ») propose « Représenter » (le titre est redéposé à la banque et redevient « En attente »), « Marquer réglé » (le client a réglé autrement) et « Ajouter le paiement manquant… ».
Quand on choisit un chèque encaissé, la ligne où il avait été remis est mise en évidence, avec son numéro en gras.
## Colonne Statut des impayés
La colonne « Statut » d'une ligne impayée indique où en est son règlement :
- « ✓ Réglé » : l'impayé est entièrement réglé.
- « Reste X DH » : des acomptes ont été reçus, il reste X DH à payer.
- « ⚠ Réglé sans paiement » : l'impayé a été marqué réglé avant la version 1.26.2 sans que l'argent reçu soit enregistré. Corrigez-le avec « Ajouter le paiement manquant… » dans le menu « Chèque impayé ▾ » (ou « Effet impayé ▾ »).
- vide : l'impayé n'est pas encore réglé.

# TavuClient — Opérations
La page « Opérations » montre toutes les opérations de tous les clients, jour par jour : choisissez la date (le bouton « Aujourd'hui » revient au jour même), la page affiche tout ce qui a été saisi ce jour-là. Pratique pour retrouver ou contrôler une saisie.
Ses boutons : « Nouveau bon de livraison », « Nouveaux paiements », « Nouvelle opération », « Modifier », « Supprimer », « Ouvrir la fiche du client », et sous « Plus » : « Modifier le BL complet », « Imprimer le BL », « Imprimer la facture », « Historique » et « Imprimer » la liste du jour. La case « Inclure les clients archivés » ajoute leurs opérations.
En bas, les totaux du jour par type d'opération (« Total livré », « Total payé », « Total encaissé », « Total impayé », avoirs) ; un total à zéro n'est pas affiché.

# TavuClient — Échéancier
L'échéancier liste les chèques et les effets de tous les clients avec leur date d'échéance. Le choix « Afficher » propose quatre vues : « À encaisser (en attente) », « Impayés », « Encaissés » et « Tous ».
En rouge : l'échéance est dépassée (en retard) ; en orange : l'échéance est dans les 7 prochains jours. La colonne « Délai » le dit en clair (« en retard de… », « aujourd'hui », « dans… »).
« Filtrer par échéance » avec ses deux dates (et les boutons « Ce mois », « Cette année ») limite les titres à une période ; la recherche trouve un client ou un numéro.
« Encaisser… » enregistre le sort d'un titre en attente : « Encaissé » à la date choisie, ou « Revenu impayé ». L'opération est écrite dans la fiche du client et les montants se mettent à jour.
Dans la vue « Impayés », « Marquer réglé » enregistre un impayé réglé par un autre moyen (espèce, virement…), en entier ou par acompte.
« Ouvrir la fiche du client » ouvre la fiche du client du titre choisi ; « Imprimer » imprime la liste affichée. En bas, le nombre de titres, le total, et ceux en retard ou à échéance proche.

# TavuClient — Chiffre d'affaires
La page « Chiffre d'affaires » dit combien vous avez vendu sur la période choisie (l'année de travail, ou la case « Filtrer par période »). Le chiffre d'affaires compte les livraisons, moins les avoirs ; un BL annulé ne compte pas.
Les filtres : un client (recherche), la ville, le commercial et l'activité. La case « Inclure les clients archivés » garde le CA des clients archivés, qui ont réellement facturé.
Le grand total en haut donne le CA des clients affichés. Cochez des clients dans la colonne « Sélectionner » (ou « Tout sélectionner ») pour voir le total des clients cochés.
« Détail par commercial et par activité » répartit le même CA par commercial et par activité.
« Imprimer » se trouve sous « Plus ».

# TavuClient — Statistiques
La page « Statistiques » donne, pour chaque client et sur la période choisie : le chiffre d'affaires, le montant encaissé, le délai de paiement (le nombre moyen de jours entre la livraison et l'encaissement, chaque encaissement réglant les livraisons les plus anciennes d'abord) et les impayés.
Chaque client reçoit une note sur 100, à parts égales sur trois critères : le montant encaissé (plus c'est haut, mieux c'est), le délai de paiement (plus c'est court, mieux c'est) et les impayés (moins il y en a, mieux c'est). La note compare les clients affichés entre eux.
Les filtres (client, ville, commercial, période) et « Imprimer » fonctionnent comme sur la page Chiffre d'affaires ; l'impression résume le meilleur client, le meilleur commercial et le délai moyen.

# TavuClient — Tarifs
La page « Tarifs » montre le prix de base de chaque article (le prix normal) et, quand on choisit un client, ses prix spéciaux.
Double-cliquez sur un prix pour le modifier : il est enregistré tout de suite. Un champ vidé ou un prix à 0 veut dire « pas de prix ».
« Importer des tarifs… » reprend les prix de base et les prix spéciaux depuis un fichier Excel ou CSV ; « Exporter » et « Imprimer » donnent la liste affichée.
Sur une ligne de bon de livraison, le prix proposé est le prix spécial du client pour cet article, sinon le prix de base. Un prix tapé à la main n'est jamais remplacé, et changer un tarif ne change jamais les opérations déjà saisies.

# TavuClient — Devis et commandes
La page « Devis et commandes » liste les devis et les bons de commande : date, type, client, montant, statut, reste à livrer, échéance ou date de livraison prévue, BL lié. Les filtres gardent un type, un statut ou un client ; le filtre « À traiter (en attente, en cours, partiellement livrés) » montre ce qui reste à faire.
Un document a un client, une date, une date « Valable jusqu'au » (devis) ou « Livraison prévue le » (commande), une référence, des notes imprimées, et des lignes d'articles avec quantité et prix. Un devis ou un bon de commande ne change ni le solde du client ni le stock.
« Devis accepté → bon de commande » transforme un devis accepté en bon de commande.
« Transformer en bon de livraison » livre des bons de commande, en entier ou en partie : pour chaque ligne, indiquez la quantité à livrer (« Tout livrer » ou « Tout mettre à zéro »), puis « Préparer le bon de livraison ». Une commande livrée en partie passe à « Partiellement livrée », puis à « Livrée » quand tout est parti. Plusieurs commandes d'un même client peuvent partir sur un seul BL (un BL est pour UN client).
« Changer le statut » (accepté, refusé, annulée…), « Modifier », « Imprimer » et « Supprimer » agissent sur le document choisi.
« En attente et sans suite… » ouvre une fenêtre à trois onglets : « En attente » (devis et commandes pas encore livrés, toutes années, les plus anciens en haut, avec leur âge), « Sans suite » (devis refusés et commandes annulées) et « BL annulés » (avec « Rétablir ce BL » pour remettre un BL annulé).

# TavuClient et TavuStock — Articles
La page « Articles » est la même dans les deux applications : un article modifié ici est changé partout (TavuClient, Tarifs et TavuStock).
Ses colonnes : l'article, sa catégorie (activité), son unité (au mètre ou à l'unité), le stock total, les sources (dépôts) avec leur quantité, le prix de base, le nombre de prix spéciaux, le seuil de réapprovisionnement, le prix de revient et le code-barres. En rouge : l'article est en rupture ; en orange : il est sous son seuil.
Les filtres « Afficher » : tous les articles, en stock, en rupture, sous le seuil, sans source, archivés ; plus la catégorie, l'unité et la source. La recherche accepte un nom ou un code-barres. Le prix de base se change par un double-clic dans le tableau.
« Nouvel article… » crée un article : son nom, son activité, son unité, son prix de vente, et les sources (dépôts ou magasins) où le mettre, qui sont OBLIGATOIRES ; la quantité de départ est facultative.
« Modifier… » ouvre la fiche de l'article. Un nom déjà pris par un autre article propose de fusionner les deux. Chaque changement de quantité dans une source devient un ajustement d'inventaire à la date choisie (« Date des ajustements »).
« Archiver » retire l'article de partout sans effacer son stock ni son historique ; « Afficher : Archivés » puis « Réactiver » le remet partout.
« Supprimer… » efface seulement un article qui n'a encore aucun historique (ni opération, ni mouvement, ni achat) ; sinon, archivez-le.

# TavuClient — Informations
La page « Informations » donne des indicateurs en trois onglets.
« Clients » : les clients qui ne commandent plus (plus livrés depuis longtemps, à relancer), les clients à risque (chèques impayés ou en retard d'encaissement) et la concentration du chiffre d'affaires (quelle part vient de vos plus gros clients).
« Articles et stock » : les articles qui marchent le mieux, le stock qui dort (articles en stock plus livrés depuis longtemps, et l'argent qu'ils immobilisent) et la marge par article (CA des livraisons moins le coût au prix de revient de TavuStock).
« Tendances » : la saisonnalité, le chiffre d'affaires mois par mois comparé à l'année précédente, pour repérer les mois forts et préparer les achats.

# TavuStock — Stock
La page « Stock » montre ce qu'il reste de chaque article dans chaque dépôt ou magasin : article, dépôt, unité, quantité et seuil de réapprovisionnement. Une quantité négative, ou qui atteint le seuil de l'article, est en rouge.
Les filtres gardent un article ou un dépôt ; la recherche accepte le nom ou le code-barres lu à la douchette. Les articles archivés peuvent être inclus.

# TavuStock — Mouvements
La page « Mouvements » enregistre les entrées et sorties de marchandise : choisissez l'article, le dépôt, le type (« Entrée », « Sortie », « Casse/Perte »), la quantité, la date et des notes, puis « Enregistrer le mouvement ».
Une casse ou une perte demande OBLIGATOIREMENT un motif : « Cassé », « Abîmé », « Périmé », « Volé » ou « Autre ». Les ajustements d'inventaire viennent du comptage et des fiches d'articles.
La date reste remplie d'un mouvement à l'autre : on saisit facilement plusieurs mouvements du même jour.
La liste en dessous se filtre par article, dépôt et type (« Entrées », « Sorties », « Ajustements inventaire »…) ; « Modifier la ligne choisie » et « Supprimer la ligne choisie » corrigent un mouvement.
Les mouvements créés par les bons de livraison de TavuClient sont protégés : on les change depuis la fiche du client dans TavuClient. Une ligne de transfert se corrige dans l'onglet Transferts.

# TavuStock — Transferts
La page « Transferts » déplace de la marchandise d'un dépôt à un autre en une fois : article, « Depuis le dépôt », « Vers le dépôt », quantité, date et notes, puis « Enregistrer le transfert ». Le stock disponible au départ est affiché.
Un transfert crée une sortie du premier dépôt et une entrée dans le second, sous un seul numéro « T-… ». « Supprimer le transfert » annule les deux et remet tout comme avant.

# TavuStock — Réapprovisionnement
La page « Réapprovisionnement » liste les articles tombés sous leur seuil : stock actuel, seuil et manque. Il est temps d'en racheter.
Le seuil se règle dans la fiche de l'article (« Seuil de réappro », page Articles). Un article sans seuil n'apparaît pas ici.

# TavuStock — Inventaire
La page « Inventaire » donne la valeur du stock à une date : la quantité restante à la fin de ce jour-là, le prix de revient, la valeur (quantité × prix de revient) et le total.
Double-cliquez sur un prix de revient pour le saisir ou le changer. Un article sans prix de revient est marqué « — » : il n'est pas valorisé et n'entre pas dans le total.
« Aperçu / Imprimer » prépare l'inventaire valorisé à imprimer ; l'export vers Excel se fait par Fichier > Exporter (Ctrl+E). Les articles à 0 ne sont pas imprimés.

# TavuStock — Comptage
La page « Comptage » sert au comptage physique : pour chaque article et dépôt, tapez la quantité comptée en rayon. Le logiciel affiche le stock théorique et calcule l'écart.
« Enregistrer l'inventaire » corrige le stock : chaque écart devient un ajustement d'inventaire à la date choisie.

# TavuStock — Fournisseurs
La page « Fournisseurs » a cinq vues (« Fournisseurs », « Achats », « Règlements », « Fiche fournisseur », « Chiffre d'affaires ») et une seule période, choisie en haut, pour toutes.
« Fournisseurs » : la liste avec, pour chacun, les achats et les règlements de la période, le solde dû, les chèques et effets pas encore débités et le dernier achat. « Nouveau fournisseur… », « Modifier… » et « Archiver » ; un nouveau fournisseur se crée seulement dans cette vue.
« Achats » : l'achat d'un article (fournisseur, article, dépôt, quantité, prix d'achat unitaire, référence de la facture), ou « Achat de plusieurs articles (facture)… » avec une ligne par article. Un règlement du jour peut être saisi en même temps (« Payé maintenant »). L'achat fait entrer la marchandise dans le dépôt.
« Acheter un nouvel article… » fait tout dans une seule fenêtre pour un article qui n'existe pas encore : l'article est créé dans les deux applications (activité, unité, prix, dépôts), l'achat est enregistré, et l'article est utilisable tout de suite.
« Règlements » : les paiements aux fournisseurs (espèces, chèque, effet, virement, autre) ; « Marquer débité / non débité » indique qu'un chèque ou un effet donné au fournisseur est passé sur le compte.
« Fiche fournisseur » : le relevé d'un fournisseur sur la période (report, achats, règlements, solde) et ce que vous lui achetez ; « Imprimer le relevé ».
« Chiffre d'affaires » : les achats par fournisseur et par mois.

# TavuStock — Historique article
La page « Historique article » montre un article, dans un dépôt ou dans tous, sur une période (l'année de travail ou tout l'historique) : le stock au début, les entrées, les sorties, le stock à la fin, et le détail ligne par ligne (livraisons, retours, achats, transferts, comptages, casses).
Elle donne aussi ses prix d'achat : le prix moyen, le premier et le dernier, le plus bas et le plus haut. « Utiliser comme prix de revient » fait du prix moyen le prix de revient de l'article (celui de la valeur de l'inventaire).
« Imprimer » imprime l'historique. Astuce : scannez le code-barres de l'article avec la douchette.

# Fenêtre Fichier
Le menu « Fichier » de chaque application ouvre une fenêtre à onglets.
## Onglet Sauvegarde
- « Sauvegarder la base » (Ctrl+S) : sauvegarde tout de suite TavuClient ET TavuStock dans un seul fichier .zip.
- « Sauvegarder vers… » : enregistre une sauvegarde à l'endroit de votre choix (clé, disque, dossier).
- « Copier maintenant sur la clé USB » : copie immédiate sur la clé réglée dans Paramètres > Sauvegarde.
- « Copier maintenant sur Google Drive » : copie immédiate dans le dossier Google Drive réglé dans Paramètres > Sauvegarde.
- « Ouvrir le dossier des sauvegardes » (TavuClient) : ouvre le dossier des sauvegardes automatiques.
- « Restaurer une sauvegarde… » : remet les données d'une sauvegarde, pour les deux applications ensemble. Une copie de l'état actuel est faite avant. La restauration se fait sur le poste principal. La case « Garder les comptes de ce poste » garde les noms d'utilisateur, mots de passe et numéros de secours actuels ; décochez-la pour reprendre ceux de la sauvegarde.
## Onglet Importer
Dans TavuClient : « Importer des clients… », « Importer les échéances… » (chèques et effets en attente), « Importer des tarifs… » et « Importer la correspondance article/activité… ». Dans TavuStock : « Importer un stock initial… » (articles, dépôts et quantités de départ).
Chaque import a un bouton « Télécharger un modèle… » : un fichier Excel avec les bonnes colonnes, quelques lignes d'exemple et une feuille « Mode d'emploi ». Remplissez-le, choisissez-le avec « Choisir un fichier… », vérifiez l'aperçu ligne par ligne (statut et action de chaque ligne), puis importez. Les fichiers Excel (.xlsx, .xls), OpenDocument (.ods) et CSV sont acceptés.
## Onglet Exporter
- « Exporter le tableau vers Excel… » (Ctrl+E) : le tableau de la page affichée, tel qu'il est à l'écran (filtres, tri).
- « Exporter toutes les données… » (TavuClient) : un fichier Excel avec tous les clients, opérations et tarifs, lisible sans le logiciel.
- « Export comptable du mois… » (TavuClient) : le fichier du comptable (voir « Mode comptable et export comptable »).
## En bas
« Retour à l'accueil » revient à l'écran d'accueil ; « Quitter » ferme TavuGestion après la sauvegarde de fermeture.

# Fenêtre Outils
Le menu « Outils » de chaque application ouvre une fenêtre à onglets ; « Paramètres… » est en bas (voir la rubrique « Paramètres »). Les actions réservées à l'administrateur n'apparaissent pas pour les autres comptes.
## TavuClient
« Données » : « Contrôle des données… » (vérifie qu'il n'y a pas d'incohérence dans les clients et les opérations, et peut corriger automatiquement les dates lisibles mal écrites), « Recalculer tous les soldes » (recalcule le solde et l'instance de chaque client à partir de ses opérations), « Journal des modifications… » (qui a modifié ou supprimé quoi, et quand ; le contenu d'une opération supprimée y reste lisible), « Clôture de période… » (administrateur : verrouille les mois terminés pour ne plus les modifier par erreur ; chaque mois peut être rouvert seul avec « Rouvrir ce mois »).
« Articles » : « Renommer / fusionner un article… » (corrige le nom d'un article partout, ou réunit deux articles en un) et « Classer les opérations par activité… » (donne une activité aux anciennes opérations qui n'en ont pas).
« Réseau et comptes » : « Synchroniser maintenant… », « Postes connectés… » (administrateur), « Gestion des comptes… » (administrateur : comptes des employés, droits, mots de passe) et « Modifier l'adresse du poste… » (changer l'adresse du poste principal sans refaire l'installation).
« Comptabilité » : « Mode comptable… » (administrateur) et « Export comptable du mois… ».
« Scan » : « Scan par téléphone… » (relier le téléphone, voir le coût des scans).
## TavuStock
« Articles » : « Gérer les articles… » (ouvre la page Articles), « Imprimer des étiquettes code-barres… » (une planche A4 de 24 étiquettes avec nom, prix et code-barres, en PDF ; gardez la taille réelle à l'impression), « Renommer / fusionner un article… » et « Articles de la liste absents du stock… » (met dans un dépôt les articles de la liste de TavuClient qui n'y sont pas encore).
« Dépôts et pertes » : « Gérer les dépôts… » (créer, renommer, archiver ou réactiver un dépôt ou un magasin) et « Bilan des pertes (Casse/Perte)… » (toutes les casses et pertes d'une période, avec leur valeur au prix de revient).
« Réseau et comptes » : les mêmes actions que dans TavuClient.

# Paramètres
Outils > Paramètres… ouvre la fenêtre des réglages, en cinq onglets ; « Enregistrer » applique les changements.
- « Entreprise » (administrateur) : le nom de l'entreprise, le logo, la TVA, le pied de page des documents (capital, registre de commerce, IF, ICE, adresse, téléphone) et la case qui imprime le logo en haut des factures, BL, devis et bons de commande.
- « Listes » : les commerciaux, les activités, les types de livraison et les articles, un par ligne. Retirer un nom de la liste ne modifie pas les clients ni les opérations qui l'utilisent déjà.
- « Affichage » : le thème clair, sombre ou celui du système, la taille du texte (petit, normal, grand, très grand), l'unité de travail (mètre ou quantité : le mot affiché partout, les calculs ne changent pas), et l'apparence de l'écran d'accueil (nom affiché dans « Bienvenue, … », fond d'écran, logo et sa position à gauche ou à droite). Le thème et la taille s'appliquent tout de suite aux deux applications.
- « Réseau » (administrateur) : ce poste est principal (il garde les données) ou secondaire (il se connecte au principal) ; sur le principal, l'adresse à saisir sur les autres postes est affichée.
- « Sauvegarde » : les voyants d'état des sauvegardes (vert, rouge ou gris pour la dernière copie sur le PC, sur la clé USB et sur Google Drive), et les copies automatiques sur une clé USB et dans un dossier Google Drive (dossier, fréquence, nombre de copies conservées).
Un employé voit les onglets Listes, Affichage et Sauvegarde ; un compte en lecture seule voit Affichage et Sauvegarde.

# Sauvegardes
TavuGestion sauvegarde tout seul. Chaque matin, à la première ouverture de la journée, une sauvegarde automatique est faite ; les 30 dernières sont gardées. Une autre est faite à chaque fermeture. TavuClient et TavuStock sont TOUJOURS sauvegardés ensemble, dans un seul fichier .zip, et restaurés ensemble.
La copie sur clé USB se règle dans Outils > Paramètres > Sauvegarde (« Choisir le dossier sur la clé… »). Elle se fait dès que la clé est branchée : le logiciel la cherche chaque minute, et copie par défaut tous les 7 jours. La barre d'état signale une copie en retard ; Fichier > « Copier maintenant sur la clé USB » copie tout de suite.
La copie dans Google Drive passe par l'application Google Drive pour ordinateur, qui envoie le dossier sur internet : choisissez un dossier dans Google Drive (Paramètres > Sauvegarde). Par défaut la copie est quotidienne et 30 copies sont gardées. L'application Google Drive doit être ouverte et connectée.
Chaque copie est vérifiée ; une copie qui échoue ne touche jamais les copies précédentes.
Les données sont rangées sur cet ordinateur dans le dossier « Tavu » des données de la machine : « ~/.local/share/Tavu » (ou « Tavu » dans le dossier désigné par la variable PROGRAMDATA quand elle est posée). C'est un dossier caché, que les mises à jour ne touchent jamais ; la base de TavuClient est dans « donnees », celle de TavuStock dans « donnees_tavustock », et les sauvegardes automatiques dans « donnees/sauvegardes ».

# Plusieurs ordinateurs (réseau)
Un seul ordinateur est le poste principal : il garde les données et les autres s'y connectent. Les autres sont des postes secondaires : chacun garde une copie complète des données et se connecte au principal avec son adresse (affichée dans Paramètres > Réseau sur le principal, par exemple 192.168.1.50:8091). Les postes sont sur le même réseau local (port 8091), ou reliés par un réseau privé virtuel (VPN) entre deux sites.
Sur un poste secondaire, la synchronisation est automatique toutes les 15 secondes : les saisies des autres postes arrivent toutes seules. Une ligne d'état l'affiche (« ● Connecté au poste principal — à jour », ou « ● Hors ligne »). Outils > Synchroniser maintenant… synchronise tout de suite.
Si le poste principal ne répond pas, un poste secondaire peut s'ouvrir hors ligne pour un compte qui s'y est déjà connecté au cours des 30 derniers jours. On continue de travailler ; tout est envoyé au principal à son retour.
Les comptes ont un rôle : administrateur (tout), employé (le travail courant), lecture seule (consulter sans modifier) ; l'administrateur choisit aussi les applications et les pages permises à chaque compte (Outils > Gestion des comptes…).
Mot de passe oublié : l'administrateur réinitialise celui d'un employé dans Gestion des comptes. Pour l'administrateur lui-même, « Mot de passe oublié ? » sur l'écran de connexion du poste principal demande le numéro de secours ; sans ce numéro, l'assistance peut débloquer le compte.
Pour une mise à jour, mettez d'abord à jour le poste principal, puis les postes secondaires.

# Scan par téléphone
Le téléphone peut servir de scanner pour les chèques, les effets et les bons de livraison. Le document photographié arrive dans TavuClient avec l'image à gauche et les champs remplis à droite (client, montant, numéro, dates, lignes du BL).
Rien n'est enregistré sans « Valider » : vérifiez les champs, corrigez-les si besoin. Ce qui doit être vérifié est en orange. Le client proposé est toujours expliqué (nom lu sur le document) ; s'il n'est pas reconnu, choisissez-le dans la liste. « Ignorer ce scan » abandonne le document.
La mise en place se fait une fois, par un administrateur, dans Outils > Scan par téléphone… : collez la clé d'accès du service de scan, « Enregistrer », visez avec le téléphone le QR code affiché, puis ajoutez la page à l'écran d'accueil du téléphone.
On scanne depuis la fiche d'un client (« Scanner ▾ » : un chèque, un effet (LCN) ou un bon de livraison), ou directement depuis le téléphone. Les images peuvent être gardées dans la fiche du client (« Documents scannés… »).
Chaque lecture a un petit coût, affiché dans la fenêtre Scan par téléphone. Le scan demande internet ; la saisie à la main reste toujours possible.

# Mode comptable et export comptable
Le mode comptable est pour les entreprises qui donnent leurs chiffres à un comptable. Il est désactivé par défaut, se règle par l'administrateur dans Outils > Mode comptable…, et s'active sur chaque poste qui fait des BL. Une fois activé :
- le numéro d'un BL (= numéro de facture) est donné par le logiciel et ne se modifie plus ;
- un BL ne se supprime plus : on l'annule (« Annuler ce BL »), il garde son numéro ;
- un client qui a des BL est archivé au lieu d'être supprimé.
La même fenêtre règle le prochain numéro de BL, l'ICE et l'IF de l'entreprise, si les prix d'achat sont saisis TTC (TVA comprise) ou HT, le taux de TVA sur les achats, et les numéros de comptes (« Remettre les comptes par défaut » revient aux numéros d'origine).
Outils > Export comptable du mois… crée, pour le mois choisi, un fichier Excel de cinq feuilles : « Récap », « Ventes », « Encaissements », « Achats et fournisseurs » et « Stock fin de mois ». Le fichier est le même pour tous les comptables.

# Mises à jour
Au démarrage, TavuGestion vérifie s'il existe une nouvelle version et la télécharge en arrière-plan. Le téléchargement s'affiche dans la bande en haut de l'écran d'accueil et en bas de la fenêtre.
Quand elle est prête, choisissez « Installer maintenant » (TavuGestion se ferme, fait une sauvegarde, installe, puis se rouvre tout seul en une minute environ) ou « À la fermeture » (l'installation se fera quand vous quitterez). Si le système demande la permission d'installer (« Autoriser cette application ? »), acceptez.
Les données ne sont jamais touchées par une mise à jour.
En réseau, un poste secondaire attend que le poste principal soit à jour : mettez toujours le principal à jour en premier.

# Comment faire…
## Enregistrer une livraison
Clients > double-clic sur le client > « Nouveau bon de livraison ». Vérifiez la date, le N° BL et la source, ajoutez une ligne par article (quantité, prix proposé), puis « Enregistrer le BL ». Le solde du client augmente et le stock baisse dans le dépôt choisi.
## Imprimer un BL ou une facture
Dans la fiche du client, choisissez une ligne du BL > « Bon de livraison ▾ » > « Imprimer le BL » ou « Imprimer la facture ». L'aperçu s'ouvre ; on peut y masquer les prix, la TVA, le logo ou le pied de page, puis imprimer ou enregistrer en PDF.
## Enregistrer un chèque ou un effet reçu
Fiche du client > « Nouveaux paiements » : une ligne par chèque ou effet (mode, numéro, échéance, montant, statut « En attente »), puis « Enregistrer les paiements ». Le solde baisse tout de suite ; le titre apparaît dans l'échéancier.
## Encaisser un chèque
Échéancier > vue « À encaisser (en attente) » > choisissez le chèque > « Encaisser… » > « Encaissé » avec la date. L'instance du client baisse et le chèque passe dans « Encaissés ».
## Un chèque revient impayé
Échéancier > choisissez le chèque > « Encaisser… » > « Revenu impayé ». Le solde et l'instance du client remontent, et le chèque apparaît dans « Impayés » et dans le « Total impayé » de sa fiche.
## Le client redépose un chèque impayé
Fiche du client > choisissez la ligne impayée > « Chèque impayé ▾ » > « Représenter », avec la date du nouveau dépôt. Le chèque redevient « En attente » dans l'échéancier sans tout ressaisir ; encaissez-le quand la banque l'a payé.
## Le client règle un impayé autrement (espèces, virement, acompte)
Échéancier > vue « Impayés » (ou fiche du client > « Chèque impayé ▾ ») > « Marquer réglé » : indiquez le montant reçu, le mode et la date. Un acompte laisse le reste à payer (« Reste X DH ») ; une fois l'impayé entièrement réglé, il sort de l'échéancier.
## Le client annule après le BL
Fiche du client > choisissez une ligne du BL > « Bon de livraison ▾ » > « Annuler ce BL », avec un motif facultatif. Le BL garde son numéro mais ne compte plus dans le solde ni dans le chiffre d'affaires, et la marchandise revient en stock. « Rétablir ce BL » le remet.
## Le client rend de la marchandise
Fiche du client > « Plus » > « Nouveau bon de retour » : une ligne par article rendu, avec le dépôt où il revient, puis « Enregistrer le bon de retour ». Le solde du client baisse et le stock remonte.
## Faire un devis puis le livrer
Devis et commandes > « Nouveau devis » (ou « Nouveau devis… » dans la fiche du client) > « Enregistrer ». Quand le client accepte : « Devis accepté → bon de commande ». Quand la marchandise part : « Transformer en bon de livraison », indiquez les quantités, « Préparer le bon de livraison », puis enregistrez le BL. Le devis ou la commande passe à « Livrée » (ou « Partiellement livrée »).
## Corriger le nom d'un article partout
Outils > « Renommer / fusionner un article… » : choisissez l'article à corriger, tapez le nouveau nom, puis « Renommer ». Si le nom existe déjà, les deux articles sont fusionnés (stocks additionnés). Le nom change dans les opérations, les tarifs et TavuStock.
## Faire l'inventaire
TavuStock > Comptage : tapez les quantités comptées en rayon, vérifiez les écarts, puis « Enregistrer l'inventaire ». Ensuite Inventaire > choisissez la date > « Aperçu / Imprimer » pour l'inventaire valorisé.
## Déplacer du stock d'un dépôt à un autre
TavuStock > Transferts : choisissez l'article, le dépôt de départ et celui d'arrivée, la quantité, puis « Enregistrer le transfert ». Le stock baisse dans le premier dépôt et monte dans le second.
## Acheter un article qui n'existe pas encore
TavuStock > Fournisseurs > Achats > « Acheter un nouvel article… » : le fournisseur, le nom et l'unité de l'article, le prix d'achat, le prix de vente, les dépôts et les quantités, puis enregistrez. L'article est créé dans les deux applications et son stock entre tout de suite.
## Payer un fournisseur
TavuStock > Fournisseurs > Règlements > « Nouveau règlement » : le fournisseur, la date, le montant, le mode (et le numéro et l'échéance pour un chèque ou un effet), puis « Enregistrer le règlement ». Le solde dû au fournisseur baisse. Quand la banque a débité le chèque : « Marquer débité / non débité ».
## Ajouter un employé
Outils > « Gestion des comptes… » (administrateur, sur le poste principal) : créez le compte avec son nom d'utilisateur, son mot de passe, son rôle (employé ou lecture seule) et les applications et pages qu'il peut ouvrir.
## Envoyer les chiffres au comptable
Activez d'abord le mode comptable (Outils > « Mode comptable… »). Puis, chaque mois : Outils > « Export comptable du mois… » > choisissez le mois > « Créer le fichier… », et envoyez le fichier Excel au comptable.
## Récupérer des données perdues
Une opération supprimée par erreur reste lisible dans Outils > « Journal des modifications… » : ressaisissez-la. Pour revenir en arrière sur tout, Fichier > « Restaurer une sauvegarde… » sur le poste principal : choisissez la sauvegarde du jour voulu (une copie de l'état actuel est faite avant).

# Problèmes fréquents
- Un chèque n'apparaît pas dans l'échéancier : un filtre de période ou une recherche est actif. Cliquez sur l'alerte des chèques en retard en bas de la fenêtre : elle remet les filtres à zéro.
- La fenêtre est mal dimensionnée après une mise en veille : elle se réajuste toute seule en quelques secondes ; sinon, appuyez deux fois sur F11.
- « Hors ligne » sur un poste secondaire : le poste principal est éteint ou TavuGestion y est fermé. Le travail continue et tout sera envoyé à son retour.
- Un mois refuse une modification : il est clôturé. Un administrateur peut le rouvrir dans Outils > « Clôture de période… ».
- Un bouton est grisé : votre compte n'a pas ce droit. Demandez à l'administrateur.
- Le logiciel ne démarre pas : lisez le journal « tavu_trace.log » dans le dossier « ~/.local/share/Tavu » (ou « Tavu » dans le dossier de la variable PROGRAMDATA), puis contactez l'assistance (Aide > « Contact et assistance… »).
)guide";

} // namespace app::guide_texte
