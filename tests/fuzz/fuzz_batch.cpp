// Batch files: loading (comments, continuations, labels), the script words that can be checked
// without running, and the command lines with the number checks of the command set.
#include "automation/batch.h"
#include "fuzzinput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzinput::workDir();
    Batch batch;
    batch.batchLoad(fuzzinput::writeFile(QStringLiteral("run.bat"), data, size));
    batch.scriptProblems();
    for (const QString &line : batch.loadedLines()) {
        const BatchCmd cmd = parseCommand(line);
        batch.isLabel(cmd.name);
        numberArgumentProblem(QStringLiteral("irr-i"), cmd.args);
    }
    return 0;
}
