// Boîtes de message et dialogues modaux fermés d'eux-mêmes pendant un test.
#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

namespace tests {

struct BoiteVue {
    QString titre;
    QString texte;  // texte d'une QMessageBox, vide pour un autre dialogue
};

// Tant qu'il vit, ferme toutes les 20 ms les boîtes et dialogues modaux visibles
// et retient leur titre et leur texte, dans l'ordre.
class FermeurBoites : public QObject {
public:
    explicit FermeurBoites(QObject* parent = nullptr, bool ecrire_sur_sortie = false);
    const QList<BoiteVue>& vues() const { return vues_; }

private:
    void examiner();

    QTimer minuterie_;
    QList<BoiteVue> vues_;
    bool ecrire_sur_sortie_;
};

// Pour un enfant sans application : toute application Qt créée ensuite reçoit un
// fermeur qui écrit chaque boîte vue sur la sortie standard.
void fermer_les_boites_des_applications_futures();
// Les boîtes ainsi écrites dans la sortie d'un enfant.
QList<BoiteVue> boites_ecrites(const QByteArray& sortie);

}  // namespace tests
