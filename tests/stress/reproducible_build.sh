#!/bin/sh
# Builds Pelkad.gau twice, each time in a fresh build tree, from one snapshot
# of the source tree, and compares the two files byte for byte. Only the DLL
# target is built, so the artwork generator is not needed.
#   reproducible_build.sh SOURCE_DIR
set -eu
source_dir=$(cd "$1" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/pelkad-reproducible.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
jobs=$(nproc 2>/dev/null || echo 2)

# One snapshot of what is in the working tree now (committed and new files,
# as they stand), so that both builds see the same bytes even while files
# change under the source tree.
mkdir "$work/src"
cd "$source_dir"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files -z --cached --others --exclude-standard |
        tar --null -T - --ignore-failed-read -cf - 2>/dev/null | tar -xf - -C "$work/src"
else
    tar --exclude=./build -cf - . | tar -xf - -C "$work/src"
fi
rm -rf "$work/src/build"

build() {
    tree=$1
    cmake -S "$work/src" -B "$work/$tree" -G "Unix Makefiles" \
        -DCMAKE_TOOLCHAIN_FILE="$work/src/cmake/toolchain-mingw32.cmake" \
        -DCMAKE_BUILD_TYPE=Release >"$work/$tree.log" 2>&1 &&
    cmake --build "$work/$tree" --target pelkad -j "$jobs" >>"$work/$tree.log" 2>&1 || {
        echo "build in tree $tree failed:"; tail -30 "$work/$tree.log"; exit 1; }
    mv "$work/src/build/Pelkad.gau" "$work/$tree.gau"
    rm -rf "$work/src/build"
}

build first
build second

if cmp -s "$work/first.gau" "$work/second.gau"; then
    echo "two clean builds gave the same $(wc -c <"$work/first.gau") bytes ($(sha256sum <"$work/first.gau" | cut -c1-16))"
else
    echo "two clean builds differ: $(cmp -l "$work/first.gau" "$work/second.gau" | wc -l) bytes; the first of them" \
         "(offset, first build, second build, octal):"
    cmp -l "$work/first.gau" "$work/second.gau" | head -20
    exit 1
fi
