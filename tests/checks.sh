# The checks of the shell tests, sourced: each failure names its check and
# prints what was expected and what came back; the counts end the test.
passed=0
failed=0

check() {  # NAME, then a command that must succeed
    local name="$1"
    shift
    if "$@"; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        echo "FAIL: $name"
    fi
}

expect_eq() {  # GOT EXPECTED
    [ "$1" = "$2" ] && return 0
    printf '  expected: %s\n  got:      %s\n' "$2" "$1"
    return 1
}

expect_in() {  # TEXT WHAT
    case "$1" in *"$2"*) return 0 ;; esac
    printf '  expected "%s" in: %s\n' "$2" "$(printf '%s' "$1" | head -c 2000)"
    return 1
}

expect_not_in() {  # TEXT WHAT
    case "$1" in *"$2"*) printf '  expected no "%s" in: %s\n' "$2" "$(printf '%s' "$1" | head -c 2000)"; return 1 ;; esac
    return 0
}

# A program a test starts, given SECONDS to end: one still running then is
# ended (and its children) and named as hung, its status 124, so a hang
# names itself within a minute or two rather than at ctest's own limit.
bounded() {  # SECONDS COMMAND...
    local limit=$1
    shift
    timeout -k 5 "$limit" "$@"
    local st=$?
    if [ "$st" = 124 ] || [ "$st" = 137 ]; then
        echo "HUNG: still running after $limit s: $*" >&2
        st=124
    fi
    return "$st"
}
