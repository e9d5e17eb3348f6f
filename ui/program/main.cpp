// The player program: the application object over a QApplication.

#include <QApplication>
#include <QStringList>

#include <clocale>

#include "platform/module/ProgramFolder.h"
#include "platform/util/BrokenPipeSignal.h"
#include "ui/app/OrvaneApp.h"
#include "ui/app/SingleInstance.h"

int main(int argc, char* argv[])
{
    // A device or log that writes into a pipe whose reader went away fails
    // that write (reported where it happens) instead of ending the player.
    platform::IgnoreBrokenPipeSignal();
    QApplication application(argc, argv);
    std::setlocale(LC_ALL, "");
    QApplication::setApplicationName(QStringLiteral("Zarn Vantor"));
    QApplication::setOrganizationName(QStringLiteral("Zarn"));

    AppOptions options;
    options.programFolder = platform::ProgramFolder();
    options.instanceFolder = CSingleInstance::DefaultFolder();
    // What QApplication left of the command line: the files to list.
    for (int i = 1; i < argc; ++i)
        options.files << QString::fromLocal8Bit(argv[i]);

    COrvaneApp app(std::move(options));
    if (!app.InitInstance())
        return 0;
    QApplication::exec();
    return app.ExitInstance();
}
