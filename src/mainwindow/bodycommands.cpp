// The command set: every automated setting (batch lines, configuration lines, setups) goes
// through batchExCmd, which looks its word up in the command table and sets the panel controls
// as a user would.
#include "body.h"

void Body::batchExCmd(BatchCmd cmd)
{
    // A batch line waits while files load (started by the configuration, a setup or the user):
    // a reconstruction must never see a half-loaded set.
    if (!replaying && loading) {
        deferredCmds << cmd;
        return;
    }
    const QString word = cmd.name.toLower();
    if (word == QLatin1String("calc_exec")) {
        // The line completes when the reconstruction it starts has ended.
        if (!replaying)
            batchCalc = true;
        emit batchCalcStart();
        return;
    }
    if (const Command *row = commands.find(word))
        row->set(CommandArgs(cmd.args));
    // Loading started by the line (files are read one per event-loop turn) completes it when
    // the last file is in; anything else completes at once.
    if (replaying)
        return; // configuration and setup lines are no lines of a batch run
    if (loading
        && (word == QLatin1String("images_load") || word == QLatin1String("seq_exec_set"))) {
        completeWhenLoaded = true;
        return;
    }
    emit callBatchCheckEnd();
}
