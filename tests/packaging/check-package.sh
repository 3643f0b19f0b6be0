#!/usr/bin/env bash
# Builds the Debian package of BUILD_DIR with CPack, checks its file list and dependencies, and
# runs the packaged `zorvik -h` from the unpacked package.
set -euo pipefail
build=${1:?usage: check-package.sh BUILD_DIR}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

(cd "$build" && cpack -G DEB -B "$work/out" > "$work/cpack.log" 2>&1) \
    || { cat "$work/cpack.log"; fail "cpack"; }
deb=$(ls "$work"/out/zorvik_*_*.deb)
dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' > "$work/files"
for f in /usr/bin/zorvik /usr/bin/zorvik-phantom /usr/bin/zorvik-testpeer /usr/libexec/zorvik-h5check \
         /usr/share/applications/org.zorvik.Zorvik.desktop \
         /usr/share/icons/hicolor/scalable/apps/org.zorvik.Zorvik.svg \
         /usr/share/metainfo/org.zorvik.Zorvik.metainfo.xml \
         /usr/share/man/man1/zorvik.1.gz \
         /usr/share/doc/zorvik/README.md /usr/share/doc/zorvik/docs/batch-commands.md \
         /usr/share/doc/zorvik/docs/file-formats.md; do
    grep -qx "$f" "$work/files" || fail "$f is not in the package"
done
# Nothing outside /usr, and no build or test programs.
! grep -v '^/usr' "$work/files" | grep -q . || fail "files outside /usr"
! grep -q 'tst_\|zorvik-bench\|fuzz' "$work/files" || fail "test or benchmark programs packaged"

depends=$(dpkg-deb -f "$deb" Depends)
for lib in libqt6widgets6 libqt6core6 libfftw3-double3 libtiff6 libhdf5 qt6-qpa-plugins; do
    [[ $depends == *$lib* ]] || fail "Depends lacks $lib: $depends"
done
[ "$(dpkg-deb -f "$deb" Package)" = zorvik ] || fail "package name"

dpkg-deb -x "$deb" "$work/root"
gzip -t "$work/root/usr/share/man/man1/zorvik.1.gz" || fail "manual page"
out=$("$work/root/usr/bin/zorvik" -h) || fail "packaged zorvik -h exits with $?"
[[ $out == *"Usage: zorvik"* ]] || fail "packaged zorvik -h printed: $out"
echo "$(basename "$deb"): $(wc -l < "$work/files") entries, zorvik -h runs"
