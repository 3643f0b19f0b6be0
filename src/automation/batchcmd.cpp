#include "batchcmd.h"

#include "app/textutils.h"

BatchCmd parseCommand(const QString &text)
{
    BatchCmd cmd;
    cmd.line = text;
    QString rest = takeItem(text, cmd.name);
    if (cmd.name.isEmpty())
        return cmd;
    QString item;
    for (;;) {
        rest = takeItem(rest, item);
        if (item.isEmpty())
            break;
        cmd.args << item;
    }
    return cmd;
}
