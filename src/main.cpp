// Lanceur de TavuGestion
#include <QApplication>
#include <QMainWindow>

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    QMainWindow fenetre;
    fenetre.setWindowTitle(QStringLiteral("TavuGestion"));
    fenetre.resize(1024, 700);
    fenetre.show();
    return application.exec();
}
