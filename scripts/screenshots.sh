#!/usr/bin/env bash
# Regenerates the README's screenshots under Xvfb from the demo series, so they show the program
# as it is: docs/screenshot.png (the main window after a slice-range run), docs/screenshot-3d.png
# (the 3D view of two energies), docs/screenshot-cor-scan.png (the centre scan) and
# docs/screenshot-xanes.png (the XANES maps of the second demo series, examples/xanes.bat), on a
# 1920 x 1080 screen; and docs/screenshot-laptop.png, the whole of a 1366 x 768 screen with the
# main window's sections open.
#   scripts/screenshots.sh [BUILD_DIR [OUT_DIR]]     (defaults: build, docs)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
out=$(mkdir -p "${2:-$root/docs}" && cd "${2:-$root/docs}" && pwd)
# A short fixed path: the screenshots show it in the file fields.
work=${SCREENSHOT_WORK:-/tmp/zorvik-demo}
rm -rf "$work"
shots=$work/shots # batch files and logs
display=:${SCREENSHOT_DISPLAY:-71}
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2> /dev/null || true; done
    [ -n "${SCREENSHOT_KEEP:-}" ] || rm -rf "$work"
}
trap cleanup EXIT

# A common desktop screen: the picture window lies beside the main window.
screen() {
    Xvfb "$1" -screen 0 "$2"x24 -wr -nolisten tcp > /dev/null 2>&1 &
    pids+=($!)
    export DISPLAY=$1
    for _ in $(seq 50); do xwininfo -root > /dev/null 2>&1 && break; sleep 0.1; done
}
screen "$display" 1920x1080
"$build/zorvik-phantom" -o "$work" > /dev/null
mkdir -p "$shots"
cd "$work"

# Runs the workbench on the demo series with a batch file whose last line saves a setup; when the
# setup is there the batch has ended and the picture is taken.
run() {
    local name=$1 batch=$2 config=${3:-$work/zorvik.cfg}
    printf '%s\nsetup_save %s\n' "$batch" "$shots/$name.done" > "$shots/$name.bat"
    "$build/zorvik" -e -c "$config" -b "$shots/$name.bat" -x \
        > "$shots/$name.log" 2>&1 &
    pids+=($!)
    for _ in $(seq 600); do [ -f "$shots/$name.done" ] && break; sleep 0.5; done
    [ -f "$shots/$name.done" ] || { cat "$shots/$name.log"; echo "$name: the batch did not end"; exit 1; }
    sleep 2 # the last pictures are painted
}

stop() {
    kill "${pids[-1]}"
    wait "${pids[-1]}" 2> /dev/null || true
    unset 'pids[-1]'
}

# The geometry (WIDTHxHEIGHT+X+Y) of the mapped top-level windows whose name matches.
geometry() {
    local pattern=$1 x0=99999 y0=99999 x1=0 y1=0
    while read -r id; do
        local info
        info=$(xwininfo -id "$id")
        grep -q 'Map State: IsViewable' <<< "$info" || continue
        local x y w h
        x=$(sed -n 's/.*Absolute upper-left X: *//p' <<< "$info")
        y=$(sed -n 's/.*Absolute upper-left Y: *//p' <<< "$info")
        w=$(sed -n 's/.*Width: *//p' <<< "$info")
        h=$(sed -n 's/.*Height: *//p' <<< "$info")
        [ "$w" -gt 10 ] && [ "$h" -gt 10 ] || continue
        x0=$((x < x0 ? x : x0)); y0=$((y < y0 ? y : y0))
        x1=$((x + w > x1 ? x + w : x1)); y1=$((y + h > y1 ? y + h : y1))
    done < <(xwininfo -root -children | grep -E "^ +0x[0-9a-f]+ \"$pattern\"" | awk '{print $1}')
    [ "$x1" -gt 0 ] || { echo "no window named $pattern" >&2; return 1; }
    echo "$((x1 - x0))x$((y1 - y0))+$x0+$y0"
}

shoot() {
    local pattern=$1 file=$2
    import -window root -crop "$(geometry "$pattern")" +repage "$out/$file"
    echo "wrote $out/$file ($(identify -format '%wx%h' "$out/$file"))"
}

results="$work/results/data"
range="calc_ct2 1
ct_auto_exec 1
ct_slice_from 0
ct_slice_to 31
auto_save_data 1
auto_save_data_path $results
auto_save_in_sub_folders 1
auto_save_in_sub_folders_of_energy 1
auto_save_in_sub_folders_of_slice 0"

# The main window and its picture window after a slice range, "CT Images" in front.
run main "$range
calc_exec
show_tab 6"
shoot '[^"]*' screenshot.png
stop

# The centre scan of the current slice.
run corscan "ct_cor_scan 126 132.5 0.25"
shoot 'Centre Scan' screenshot-cor-scan.png
stop

# Two energies either side of the edge, the lower one cut open.
run view3d "$range
auto_save_data_name sample
auto_save_data_tag 7090eV
calc_exec
images_load $work/data sample-7120eV-*.img
auto_save_data_tag 7120eV
calc_exec
view3d_load 1 $results/7090eV *.dat
view3d_load 2 $results/7120eV *.dat
view3d_size 950 380
view3d_rotate 1 1 0 40
view3d_window 1 30 100
view3d_window 2 30 100
view3d_section 1 1 0
show_tab 7"
shoot 'zorvik Images' screenshot-3d.png
stop

# The XANES maps of the second demo series, made as examples/xanes.bat makes them, with the
# spectrum of the mixed disc below the middle plotted.
"$build/zorvik-phantom" --xanes --width 128 --height 8 -o "$work/xanes" > /dev/null
run xanes "$(sed "s|build/xanes-demo|$work/xanes|g" "$root/examples/xanes.bat")
show_xanes" "$work/xanes/zorvik.cfg"
shoot 'XANES[^"]*' screenshot-xanes.png
stop

# The same run on a common laptop screen: the whole screen, where the picture window takes what
# the main window leaves and lies over part of it.
screen ":$((${SCREENSHOT_DISPLAY:-71} + 1))" 1366x768
run laptop "$range
calc_exec
show_tab 6"
import -window root "$out/screenshot-laptop.png"
echo "wrote $out/screenshot-laptop.png ($(identify -format '%wx%h' "$out/screenshot-laptop.png"))"
stop
