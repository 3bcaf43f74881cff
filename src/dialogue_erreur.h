#pragma once

#include <QApplication>
#include <QString>

#include <functional>

class QWidget;

// Boîtes d'erreur du lanceur, gardes du démarrage et filet des exceptions de la
// boucle d'événements.
namespace dialogue_erreur {

// Boîte critique sans parent. Sans application Qt, une application provisoire
// la porte quand un affichage est disponible ; sinon le texte va sur l'erreur
// standard. Hors du fil graphique, elle est montrée au prochain tour de boucle.
void boite_critique(const QString& titre, const QString& texte);

// Branche la boîte critique sur le rapport des erreurs imprévues et fait de
// celui-ci le dernier recours des exceptions (premier geste du lanceur).
void installer();

// Nombre de caractères du détail repris dans la boîte du démarrage.
inline constexpr int CARACTERES_BOITE_DEMARRAGE = 1500;

// Erreur avant l'interface : entrée dans « tavu_demarrage.log » et boîte
// « TavuGestion - erreur » qui nomme le journal écrit. Ne lève jamais.
void _erreur_de_demarrage(const QString& detail);

// Première garde, autour des étapes de chargement d'avant l'application : une
// exception est rapportée par _erreur_de_demarrage et sur l'erreur standard ;
// faux alors (le lanceur s'arrête avec le code 1).
bool premiere_garde(const std::function<void()>& chargement);

// Seconde garde, autour du corps du lanceur : son code de sortie est tracé
// « fin normale (code N) » ; une exception est tracée « ERREUR : », rapportée
// au démarrage puis comme erreur imprévue, et donne le code 1.
int seconde_garde(const std::function<int()>& corps);

// Application dont notify rattrape toute exception sortie d'un événement : elle
// est signalée et la boucle continue.
class ApplicationGardee : public QApplication {
    Q_OBJECT
public:
    using QApplication::QApplication;
    bool notify(QObject* destinataire, QEvent* evenement) override;
};

// Met une fenêtre du démarrage au premier plan dès son affichage (deux essais,
// à 0 et 400 ms) ; `toujours_devant` la garde au-dessus des autres. Rend la
// fenêtre, pour enchaîner sur son exec().
QWidget* devant_widget(QWidget* dialogue, bool toujours_devant);

template <class Dialogue>
Dialogue* _devant(Dialogue* dialogue, bool toujours_devant = false)
{
    devant_widget(dialogue, toujours_devant);
    return dialogue;
}

}  // namespace dialogue_erreur
