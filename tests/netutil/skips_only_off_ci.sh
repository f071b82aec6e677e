#!/bin/bash
# Runs test programs where their network is missing: one that makes its own
# network namespace, run without the right to make one (no CAP_SYS_ADMIN), and
# a lab test run outside scripts/lab. Each must skip, and fail under CI=true,
# so that a CI run that silently skipped the network tests cannot pass.
#   skips_only_off_ci.sh NAMESPACE-TEST LAB-TEST
set -u
namespace_test="$1"
lab_test="$2"
no_namespaces=()
# As root the right is dropped; any other user has none anyway.
[ "$(id -u)" = 0 ] && no_namespaces=(setpriv --bounding-set -sys_admin --inh-caps -sys_admin --)
failed=0
check() {  # CI-VALUE EXPECTED(skip|fail) COMMAND...
    local ci="$1" expected="$2" out rc
    shift 2
    if [ -z "$ci" ]; then
        out="$(env -u CI -u LAB_DIR "$@" 2>&1)"
    else
        out="$(env -u LAB_DIR CI="$ci" "$@" 2>&1)"
    fi
    rc=$?
    if [ "$expected" = skip ] && [ "$rc" = 0 ] && grep -q '^SKIP' <<<"$out"; then
        return
    fi
    if [ "$expected" = fail ] && [ "$rc" != 0 ] && grep -q '^FAIL!' <<<"$out" \
        && ! grep -q '^SKIP' <<<"$out"; then
        return
    fi
    echo "FAIL: $* with CI='$ci' should $expected; exit $rc:"
    echo "$out" | tail -n 8
    failed=1
}
for ci in "" false; do
    check "$ci" skip ${no_namespaces[@]+"${no_namespaces[@]}"} "$namespace_test"
    check "$ci" skip "$lab_test"
done
for ci in true TRUE 1; do
    check "$ci" fail ${no_namespaces[@]+"${no_namespaces[@]}"} "$namespace_test"
    check "$ci" fail "$lab_test"
done
[ "$failed" = 0 ] && echo "network tests skip off CI and fail with CI=true"
exit "$failed"
