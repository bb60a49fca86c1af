#include <QCoreApplication>
#include <QTextStream>

// The window arrives with the desktop screens; until then the program says what it is.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream(stdout) << "Vantor " << VANTOR_VERSION << ": the desktop window is not built yet.\n";
    return 0;
}
