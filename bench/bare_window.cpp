// The start-up benchmark's baseline: a bare Qt window at the till's size, ended by the probe
// after its first paint.

#include <QApplication>
#include <QWidget>

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setObjectName(QStringLiteral("bareWindow"));
    window.resize(1280, 720);
    window.show();
    return app.exec();
}
