# Sourced first by a test script, with the script's own arguments: runs the
# script again in a network namespace of its own, its loopback up, where the
# machine allows one, so that a server it starts gets the port it asks for
# whatever else listens on this machine. Elsewhere the script goes on as it
# is.
if [ -z "${PELKAD_OWN_NETWORK:-}" ] && command -v unshare >/dev/null && command -v ip >/dev/null &&
    unshare -n true 2>/dev/null; then
    exec env PELKAD_OWN_NETWORK=1 unshare -n bash -c 'ip link set lo up && exec bash "$0" "$@"' "$0" "$@"
fi
