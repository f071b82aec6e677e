# Shared steps of scripts/run and scripts/test. Source it; do not run it.
set -euo pipefail

OVEXA_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
OVEXA_BUILD=${OVEXA_BUILD:-$OVEXA_ROOT/build}
OVEXA_DIST=$OVEXA_BUILD/dist

log() { printf '==> %s\n' "$*" >&2; }

# Installs the Debian packages of scripts/packages.txt and of every
# tests/*/packages.txt that are not installed yet.
install_missing_packages() {
    local wanted=() missing=() pkg
    mapfile -t wanted < <(cat "$OVEXA_ROOT"/scripts/packages.txt "$@" 2>/dev/null |
        sed 's/#.*//' | tr -s ' \t' '\n' | sed '/^$/d' | sort -u)
    for pkg in "${wanted[@]}"; do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$pkg")
        fi
    done
    if [ ${#missing[@]} -eq 0 ]; then
        return 0
    fi
    if [ "$(id -u)" -ne 0 ]; then
        log "missing packages: ${missing[*]} (run as root to install them)"
        return 1
    fi
    log "installing ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

build_all() {
    log "building in $OVEXA_BUILD"
    cmake -S "$OVEXA_ROOT" -B "$OVEXA_BUILD" -DCMAKE_BUILD_TYPE="${OVEXA_BUILD_TYPE:-RelWithDebInfo}" >/dev/null
    cmake --build "$OVEXA_BUILD" -j"$(nproc)"
}
