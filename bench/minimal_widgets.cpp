// The least a Qt Widgets program does to show a window: the yardstick of start_up.sh. With
// --text, the window shows one line of text, the least a window with words in it does (the
// toolkit then reads the system's font configuration and loads a font before it is mapped).
#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#include <cstring>

int main(int argc, char* argv[])
{
    const bool text = argc > 1 && std::strcmp(argv[1], "--text") == 0;
    QApplication app(argc, argv);
    QWidget window;
    if (text)
        (new QVBoxLayout(&window))->addWidget(new QLabel(QStringLiteral("Выполнено 1 из 1")));
    window.resize(400, 300);
    window.show();
    return QApplication::exec();
}
