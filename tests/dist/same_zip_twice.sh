#!/bin/bash
# make dist twice from the same build, a second or more apart, by another
# user (run as root, the second build is nobody's), under another umask,
# time zone and locale, gives the same zip bytes: nothing of the moment, the
# machine's settings or the user gets into the package. No entry carries an
# extra field (its owner, its times), which would hold the user.
#   same_zip_twice.sh SOURCE_DIR WORK_DIR
root=$1
work=$2
rm -rf "$work"
mkdir -p "$work"
# The commit's time, read once: git may refuse another user's checkout.
epoch=$(git -C "$root" log -1 --format=%ct 2>/dev/null || echo 315532800)
(umask 022 && SOURCE_DATE_EPOCH=$epoch TZ=UTC LC_ALL=C "$root/tools/make-dist" "$work/first") >/dev/null || exit 1
sleep 1.1
as_other=()
if [ "$(id -u)" = 0 ] && command -v setpriv >/dev/null; then
    as_other=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
    mkdir -m 0777 "$work/second"
else
    echo "note: not root, so the second build is this user's too"
fi
(umask 077 && SOURCE_DATE_EPOCH=$epoch TZ=Pacific/Kiritimati LC_ALL=C.UTF-8 TMPDIR="$work/second" \
    "${as_other[@]}" "$root/tools/make-dist" "$work/second") >/dev/null || exit 1
version=$(head -n 1 "$root/VERSION")
a="$work/first/Pelkad-$version-win32.zip"
b="$work/second/Pelkad-$version-win32.zip"
extra=$(zipinfo -v "$a" | grep -c 'length of extra field: *[1-9]')
if [ "$extra" != 0 ]; then
    echo "FAIL: expected no extra field in any entry, got $extra entries with one:"
    zipinfo -v "$a" | grep -B20 'length of extra field: *[1-9]' | grep -E '^Central directory entry|extra field' | head -n 6
    exit 1
fi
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
