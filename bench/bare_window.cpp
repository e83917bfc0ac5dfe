// The floor for the start-up, idle and memory figures: a bare Qt Widgets window with one label.
#include <QApplication>
#include <QLabel>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QLabel label(QStringLiteral("Morvando"));
    label.resize(471, 245);
    label.show();
    return QApplication::exec();
}
