#include "permissions_ecrans.h"

#include <QLabel>
#include <QMainWindow>
#include <QStatusBar>

namespace permissions {

namespace {

int g_appels = 0;

}  // namespace

void afficher_etat_reseau(QMainWindow *fenetre, std::exception_ptr)
{
    ++g_appels;
    if (fenetre->findChild<QLabel *>(QStringLiteral("_etat_reseau")) != nullptr)
        return;
    auto *etiquette = new QLabel;
    etiquette->setObjectName(QStringLiteral("_etat_reseau"));
    fenetre->statusBar()->addPermanentWidget(etiquette);
}

int _appels_etat_reseau_provisoires() { return g_appels; }

}  // namespace permissions
