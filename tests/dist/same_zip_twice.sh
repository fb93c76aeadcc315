#!/bin/bash
# make dist twice from the same build, a second or more apart, under another
# umask, time zone and locale, gives the same zip bytes: nothing of the
# moment or the machine's settings gets into the package.
#   same_zip_twice.sh SOURCE_DIR WORK_DIR
root=$1
work=$2
rm -rf "$work"
mkdir -p "$work"
(umask 022 && TZ=UTC LC_ALL=C "$root/tools/make-dist" "$work/first") >/dev/null || exit 1
sleep 1.1
(umask 077 && TZ=Pacific/Kiritimati LC_ALL=C.UTF-8 "$root/tools/make-dist" "$work/second") >/dev/null || exit 1
version=$(head -n 1 "$root/VERSION")
a="$work/first/Pelkad-$version-win32.zip"
b="$work/second/Pelkad-$version-win32.zip"
if cmp -s "$a" "$b" && cmp -s "$work/first/SHA256SUMS" "$work/second/SHA256SUMS"; then
    echo "the same $(wc -c <"$a") bytes twice: $(cut -c1-16 "$work/first/SHA256SUMS")"
    exit 0
fi
echo "FAIL: the two zips differ in $(cmp -l "$a" "$b" | wc -l) bytes; the entries that differ:"
mkdir "$work/a" "$work/b"
(cd "$work/a" && unzip -q "$a") && (cd "$work/b" && unzip -q "$b")
diff -r "$work/a" "$work/b" | head -n 5
diff <(zipinfo "$a") <(zipinfo "$b") | head -n 10
exit 1
