#include "app/configstore.h"
#include "app/startup.h"
#include "mainwindow/body.h"

#include <QApplication>
#include <QTranslator>

#include <cstdio>
#include <memory>

int main(int argc, char *argv[])
{
    ConfigStore &config = ConfigStore::instance();
    config.parseArgs(argc, argv);
    for (const char *help : {"-h", "-help", "--help"}) {
        if (config.hasOption(QString::fromLatin1(help))) {
            std::fputs(usageText().toLocal8Bit().constData(), stdout);
            return 0;
        }
    }
    chooseHeadlessPlatform(config);

    auto app = std::make_unique<QApplication>(argc, argv);
    auto translator = std::make_unique<QTranslator>();

    config.readFile(configFileName(config));
    applyDataRoot(config);
    const StartupOptions options = startupOptions(config);
    installTranslation(*translator, options);

    auto body = std::make_unique<Body>();
    QObject::connect(body.get(), &Body::finishing, app.get(), &QCoreApplication::quit);
    if (!options.noWindow) {
        body->show();
        body->resize(1, 1); // the layout raises it to its minimum size
    }
    if (options.loadBatch)
        body->batchLoad(options.batchFile);
    if (options.execBatch)
        body->batchExec();

    const int result = app->exec();
    body.reset();
    translator.reset();
    app.reset();
    return result;
}
