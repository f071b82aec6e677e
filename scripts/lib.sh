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

# Extra arguments are cache settings (-DOVEXA_WERROR=ON).
configure_build() {
    log "building in $OVEXA_BUILD"
    cmake -S "$OVEXA_ROOT" -B "$OVEXA_BUILD" -DCMAKE_BUILD_TYPE="${OVEXA_BUILD_TYPE:-RelWithDebInfo}" "$@" >/dev/null
}

# Everything: the program, its tools, every test and benchmark.
build_all() {
    configure_build "$@"
    cmake --build "$OVEXA_BUILD" -j"$(nproc)"
}

# Only what the ready-to-run directory holds: the program, the database
# builder and the files beside them. The tests are left for scripts/test.
build_program() {
    configure_build
    cmake --build "$OVEXA_BUILD" -j"$(nproc)" --target ovexa ovexa-dbbuild ovexa_dist
}

# Makes the project database of the ready-to-run directory with the database
# builder, only when there is none: an existing database is never replaced.
# The administrator "admin" gets $OVEXA_ADMIN_PASSWORD or, when it is unset, a
# random password that is printed once. The password reaches the builder on
# its standard input, never on a command line.
make_database_once() {
    local db="$OVEXA_DIST/orvanevexa.db" password generated=0
    if [ -e "$db" ]; then
        log "keeping the existing project database $db (log in as \"admin\" with the password it was made with)"
        return 0
    fi
    if [ -n "${OVEXA_ADMIN_PASSWORD:-}" ]; then
        password=$OVEXA_ADMIN_PASSWORD
        case $password in
        *$'\n'* | *$'\r'*)
            log "OVEXA_ADMIN_PASSWORD must be one line; no database was made"
            return 1
            ;;
        esac
    else
        password=$(head -c 24 /dev/urandom | base64 | tr -dc 'A-Za-z0-9')
        password=${password:0:16}
        generated=1
    fi
    printf '%s\n' "$password" |
        "$OVEXA_DIST/ovexa-dbbuild" --sql "$OVEXA_ROOT/data" --output "$db" --admin-password-stdin
    if [ "$generated" = 1 ]; then
        printf '\n    Log in as user "admin" with the password: %s\n' "$password" >&2
        printf '    (shown only now; set OVEXA_ADMIN_PASSWORD to choose it when the database is made)\n\n' >&2
    else
        printf '\n    Log in as user "admin" with the password from OVEXA_ADMIN_PASSWORD.\n\n' >&2
    fi
}
