// Plancher du démarrage : le plus petit programme Qt Widgets qui montre un
// dialogue. Il annonce sa première fenêtre exposée sur la sortie standard, par
// la même ligne que le repère de TavuGestion, puis attend d'être arrêté.
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWindow>

#include <unistd.h>

namespace {

class GuetPremiereFenetre : public QObject {
public:
    bool eventFilter(QObject* objet, QEvent* evenement) override
    {
        if (evenement->type() == QEvent::Expose && objet->isWindowType() && static_cast<QWindow*>(objet)->isExposed()) {
            static const char ligne[] = "[plancher] premiere fenetre affichee\n";
            [[maybe_unused]] const ssize_t ecrits = ::write(STDOUT_FILENO, ligne, sizeof ligne - 1);
            QCoreApplication::instance()->removeEventFilter(this);
        }
        return false;
    }
};

}  // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    GuetPremiereFenetre guet;
    application.installEventFilter(&guet);
    QDialog dialogue;
    dialogue.setWindowTitle(QStringLiteral("Connexion"));
    auto* disposition = new QVBoxLayout(&dialogue);
    disposition->addWidget(new QLabel(QStringLiteral("Entrez votre nom d'utilisateur et votre mot de passe.")));
    disposition->addWidget(new QPushButton(QStringLiteral("Se connecter")));
    return dialogue.exec();
}
