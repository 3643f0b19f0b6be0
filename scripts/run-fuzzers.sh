#!/usr/bin/env bash
# Runs every fuzzer in DIR (built by `make fuzz`) for SECONDS each, JOBS at a time, from the
# seed corpora that zorvik-fuzz-seeds writes, and prints the executions of each. A crash keeps
# its input in DIR/crashes and makes the script fail.
set -uo pipefail
dir=${1:?usage: run-fuzzers.sh DIR SECONDS [JOBS]}
seconds=${2:-60}
jobs=${3:-1}
scripts=$(dirname "$(readlink -f "$0")")
cd "$dir"
here=$(pwd) # absolute paths: a harness may change the working directory
mkdir -p seeds corpus crashes
./zorvik-fuzz-seeds seeds || exit 1
export LSAN_OPTIONS="suppressions=$scripts/../tests/fuzz/lsan.supp:print_suppressions=0"

run_one() {
    local fuzzer=$1 log="$1.log" asan="" status runs
    mkdir -p "corpus/$fuzzer"
    # The HDF5 library asks malloc for absurd sizes that a corrupt file claims and copes when it
    # gets none; the sanitizer would stop there instead of answering as malloc does.
    [ "$fuzzer" = fuzz_hdf5 ] && asan="allocator_may_return_null=1"
    ASAN_OPTIONS="$asan" ./"$fuzzer" -max_total_time="$seconds" -print_final_stats=1 -timeout=10 \
        -rss_limit_mb=4096 -artifact_prefix="$here/crashes/$fuzzer-" \
        "$here/corpus/$fuzzer" "$here/seeds/$fuzzer" > "$log" 2>&1
    status=$?
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$')
    if [ $status -eq 0 ]; then
        echo "$fuzzer: ${runs:-?} executions in ${seconds} s, nothing found" > "$fuzzer.result"
    else
        echo "$fuzzer: FAILED (status $status), see $dir/$log and $dir/crashes" > "$fuzzer.result"
    fi
}

rm -f fuzz_*.result
for fuzzer in fuzz_*; do
    [ -x "$fuzzer" ] || continue
    while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n; done
    run_one "$fuzzer" &
done
wait
cat fuzz_*.result
! grep -q FAILED fuzz_*.result
