#include <QApplication>
#include <QMainWindow>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Fotello v 4.7a"));
    window.resize(760, 520);
    window.show();
    return application.exec();
}
