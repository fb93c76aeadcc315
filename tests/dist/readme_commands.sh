#!/bin/bash
# The commands README.md and the documents in docs/ show a developer, run as
# written: every indented line that starts "tools/gauge-preview" (its "# ..."
# note left off) runs from
# a folder that holds what a fresh clone has beside the build (tools/,
# build/, examples/, host/ and VERSION, linked to this tree's), so the
# files it names are the clone's own and what it writes stays in the
# folder. Each ends with status 0 and writes what it says; `serve` answers
# at the address it prints.
#
#   readme_commands.sh SOURCE_DIR WORK_DIR
#
# It runs in a network namespace of its own where the machine allows one, so
# that serve gets the port the documents name, with a Wine prefix of its own:
# Wine's sockets live in the prefix's server, which must start in that
# namespace too.
root=$1
work=$2
. "$(dirname "$0")/own_network.sh"
. "$root/tests/checks.sh"

export PELKAD_WINEPREFIX="$work/prefix"
WINEPREFIX=$PELKAD_WINEPREFIX wineserver -k 2>/dev/null
rm -rf "$work"
mkdir -p "$work/clone"
clone="$work/clone"
for f in tools build examples host VERSION; do ln -s "$root/$f" "$clone/$f"; done

# Each document's commands, as "FILE: COMMAND".
documents=(README.md)
for f in "$root"/docs/*.md; do documents+=("docs/${f##*/}"); done
commands=()
for doc in "${documents[@]}"; do
    [ -f "$root/$doc" ] || continue
    mapfile -t these < <(sed -n 's/^    \(tools\/gauge-preview .*\)$/\1/p' "$root/$doc" | sed 's/ *#.*$//')
    check "$doc shows gauge-preview commands" [ "${#these[@]}" -ge 1 ]
    for c in "${these[@]}"; do commands+=("$doc: $c"); done
done
check "the documents show gauge-preview commands" [ "${#commands[@]}" -ge 6 ]

# The body of a GET of URL (http://127.0.0.1:PORT/PATH), through bash alone.
http_get() {  # URL
    local rest=${1#http://}
    local hostport=${rest%%/*}
    exec 3<>"/dev/tcp/${hostport%:*}/${hostport#*:}" || return 1
    printf 'GET /%s HTTP/1.1\r\nHost: %s\r\nConnection: close\r\n\r\n' "${rest#*/}" "$hostport" >&3
    timeout 20 cat <&3
    exec 3<&-
}

# serve started in the background; the page at the address it prints
# ("open http://..."), into $url and $page; then the server is stopped.
serve_page() {  # WORDS...
    (cd "$clone" && exec setsid "$@" >"$log" 2>&1 </dev/null) &
    local server=$! i
    url=""
    page=""
    for i in $(seq 1 300); do
        url=$(sed -n 's|^open \(http://127\.0\.0\.1:[0-9]*/[^ ]*\)$|\1|p' "$log" | head -n 1)
        [ -n "$url" ] && break
        kill -0 "$server" 2>/dev/null || break
        sleep 0.2
    done
    [ -n "$url" ] && page=$(http_get "$url")
    kill -TERM -- "-$server" 2>/dev/null
    for i in $(seq 1 50); do kill -0 "$server" 2>/dev/null || break; sleep 0.2; done
    kill -KILL -- "-$server" 2>/dev/null
    wait "$server" 2>/dev/null
}

log="$work/out.txt"
for line in "${commands[@]}"; do
    cmd=${line#*: }
    read -ra words <<<"$cmd"
    echo "$line"
    case "$cmd" in
    *" serve "*)
        serve_page "${words[@]}"
        if [ -z "$url" ] && grep -q "another program listens on it" "$log"; then
            # Without a network of its own, 8080 may be taken: any free port.
            echo "  port 8080 is taken on this machine; --port 0"
            serve_page "${words[@]}" --port 0
        fi
        check "$cmd: prints the address" [ -n "$url" ]
        [ -n "$url" ] || { echo "  the program said:"; sed 's/^/    /' "$log"; }
        check "$cmd: the page" expect_in "$page" "<html"
        ;;
    *)
        (cd "$clone" && bounded 120 "${words[@]}" >"$log" 2>&1 </dev/null)
        st=$?
        check "$cmd: status" expect_eq "$st" 0
        case "$cmd" in
        *" tokens "*) check "$cmd: the tachometer's tokens" expect_in "$(cat "$log")" "token 161, R column" ;;
        *" --help") check "$cmd: the usage" expect_in "$(cat "$log")" "usage: gauge-preview" ;;
        *) check "$cmd: says what it wrote" expect_in "$(cat "$log")" "wrote " ;;
        esac
        while read -r f; do
            check "$cmd: $f written" [ -s "$clone/$f" ]
        done < <(sed -n 's/^wrote \([^ ]*\).*/\1/p' "$log")
        ;;
    esac
done
WINEPREFIX=$PELKAD_WINEPREFIX wineserver -k 2>/dev/null
echo "$passed passed, $failed failed"
[ "$failed" = 0 ] && [ "$passed" -gt 0 ]
