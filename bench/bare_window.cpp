// The least a Qt program can do to show a 640 x 480 window: the yardstick for start-up time
// and memory. Ends on Escape, as Kestrine does.
#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

class BareWindow : public QWidget {
protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Escape) {
            QApplication::quit();
        }
    }
};

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    BareWindow window;
    window.setWindowTitle(QStringLiteral("Bare " KESTRINE_VERSION));
    window.setFixedSize(640, 480);
    window.show();
    return application.exec();
}
