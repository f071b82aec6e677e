#!/bin/sh
# Run by scripts/lab: the program's namespace sees every device, with its
# own MAC address, in its neighbour table.
set -e
ip neigh show dev labbr0
n=0
for addr in $LAB_DEVICE_ADDRS; do
    n=$((n + 1))
    mac=$(echo "$LAB_DEVICE_MACS" | cut -d' ' -f$n)
    ip neigh show dev labbr0 "$addr" | grep -q "lladdr $mac" \
        || { echo "no neighbour entry $addr $mac" >&2; exit 1; }
done
[ "$n" = "$LAB_DEVICES" ] && [ "$(ip neigh show dev labbr0 | grep -c lladdr)" = "$n" ]
