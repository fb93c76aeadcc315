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
