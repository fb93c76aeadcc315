#!/bin/bash
# gauge-preview's manual page and bash completion, as the native build made
# them, against the usage text they are made from: every option and every
# command named, and the completion offering each command its own options.
#
#   manual_test.sh SOURCE_DIR NATIVE_DIR
root=$1
made=$2
. "$root/tests/checks.sh"
man_page="$made/gauge-preview.1"
completion="$made/gauge-preview.bash"
usage="$root/host/cli/usage.txt"

check "the manual page is made" [ -s "$man_page" ]
check "the completion is made" [ -s "$completion" ]

# The option table: "  --name ..." and "  -x, --name ..." lines.
mapfile -t options < <(sed -n 's/^  \(-[A-Za-z], \)\{0,1\}\(--[a-z-]*\).*/\2/p' "$usage")
mapfile -t letters < <(sed -n 's/^  \(-[A-Za-z]\), --.*/\1/p' "$usage")
mapfile -t commands < <(sed -n 's/^\(usage:\|      \) gauge-preview \([a-z][a-z]*\) .*/\2/p' "$usage")
check "the usage text has options" [ "${#options[@]}" -ge 20 ]
check "the usage text has commands" [ "${#commands[@]}" -ge 4 ]
page=$(cat "$man_page")
script=$(cat "$completion")
for o in "${options[@]}" "${letters[@]}"; do
    check "the manual page names $o" expect_in "$page" "${o//-/\\-}"
    check "the completion names $o" expect_in "$script" " $o"
done
for c in "${commands[@]}"; do
    check "the manual page names the command $c" expect_in "$page" "gauge\\-preview $c"
    check "the completion names the command $c" expect_in "$script" "$c)"
done
check "the manual page gives the exit statuses" expect_in "$page" ".SH EXIT STATUS"
check "the completion is bash" bash -n "$completion"

# What the completion offers after the words typed: WORDS... (in an empty
# folder, so that no file name is offered with them).
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
offered() {
    (
        complete() { :; }
        . "$completion"
        COMP_WORDS=("$@")
        COMP_CWORD=$(($# - 1))
        COMPREPLY=()
        _gauge_preview
        [ "${#COMPREPLY[@]}" = 0 ] || printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' '
    )
}
check "serve's options" expect_eq "$(offered gauge-preview serve m.gau --)" "--csv --help --listen --live --live-columns --map --panel --port --record --version --window "
check "a picture's options by their start" expect_eq "$(offered gauge-preview m.gau RPM --s)" "--scale --services --set --sheet --speed --sweep "
check "inspect takes none" expect_eq "$(offered gauge-preview inspect m.gau --)" "--help --version "
check "the commands by their start" expect_eq "$(offered gauge-preview s)" "serve "
check "help's command" expect_eq "$(offered gauge-preview help to)" "tokens "
check "no word after --port" expect_eq "$(offered gauge-preview serve m.gau --port "")" ""
echo "$passed passed, $failed failed"
[ "$failed" = 0 ] && [ "$passed" -gt 0 ]
