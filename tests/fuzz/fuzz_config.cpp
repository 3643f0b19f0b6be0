// The configuration file with INCLUDE: the input is up to three files, separated by NUL bytes,
// named a.cfg, b.cfg and c.cfg in the working directory, so that include lines can name each
// other (and themselves).
#include "support/configstore.h"
#include "fuzzinput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray all(reinterpret_cast<const char *>(data), qsizetype(size));
    const QList<QByteArray> parts = all.split('\0');
    const char *const names[] = {"a.cfg", "b.cfg", "c.cfg"};
    for (int i = 0; i < 3; ++i) {
        const QByteArray part = parts.value(i);
        fuzzinput::writeFile(QString::fromLatin1(names[i]),
                             reinterpret_cast<const uint8_t *>(part.constData()),
                             size_t(part.size()));
    }
    QDir::setCurrent(fuzzinput::workDir().path());
    ConfigStore store;
    store.readFile(QStringLiteral("a.cfg"));
    for (const QString &line : std::as_const(store.configLines))
        ConfigStore::isSettingKey(line);
    store.value(QStringLiteral("DataRoot"));
    store.restOf(QStringLiteral("2dOrbisa"));
    return 0;
}
