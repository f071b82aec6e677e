#!/bin/bash
# curl fetches each lab device's description and snapshot and posts
# hand-written SOAP 1.1 envelopes to both vendor services (run by scripts/lab).
set -u
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
: "${LAB_DEVICE_ADDRS:?run me with scripts/lab}"
user="${PEER_USER:-}"; password="${PEER_PASSWORD:-}"
tmp="$(mktemp -d)"; trap 'rm -rf "$tmp"' EXIT
fail=0
bad() { echo "FAIL $*" >&2; fail=1; }
has() { grep -q -- "$2" "$1" || bad "$3: no '$2' in $(head -c 400 "$1")"; }

soap_post() {  # addr port path namespace op envelope-file out
    curl -sS -m 5 -o "$7" -w '%{http_code}' -u "$user:$password" \
        -H 'Content-Type: text/xml; charset=utf-8' \
        -H "SOAPAction: \"$4#$5\"" \
        --data-binary "@$here/soap/$6" "http://$1:$2$3"
}

i=0
for addr in $LAB_DEVICE_ADDRS; do
    i=$((i + 1))
    log="$LAB_DIR/dev$i/requests.jsonl"
    # description: the UPnP document the LOCATION of SSDP points at
    code=$(curl -sS -m 5 -o "$tmp/d.xml" -w '%{http_code}' "http://$addr:49152/description.xml")
    [ "$code" = 200 ] || bad "$addr description: HTTP $code"
    has "$tmp/d.xml" "<friendlyName>Lab device $i</friendlyName>" "$addr description"
    has "$tmp/d.xml" "<manufacturer>Orvane</manufacturer>" "$addr description"
    has "$tmp/d.xml" "urn:schemas-upnp-org:device:Basic:1" "$addr description"
    # snapshot on HTTP and HTTPS (self-signed certificate of this run)
    for url in "http://$addr/jpeg" "https://$addr/jpeg"; do
        code=$(curl -sS -k -m 5 -u "$user:$password" -o "$tmp/s.jpg" -w '%{http_code}' "$url")
        [ "$code" = 200 ] || bad "$url: HTTP $code"
        [ "$(head -c 3 "$tmp/s.jpg" | od -An -tx1 | tr -d ' \n')" = ffd8ff ] || bad "$url: no JPEG start"
        [ "$(tail -c 2 "$tmp/s.jpg" | od -An -tx1 | tr -d ' \n')" = ffd9 ] || bad "$url: no JPEG end"
    done
    code=$(curl -sS -m 5 -o /dev/null -w '%{http_code}' "http://$addr/jpeg")
    if [ -n "$user" ] && [ "$code" != 401 ]; then bad "$addr /jpeg without credentials: HTTP $code"; fi
    # the vendor services
    cfg=urn:schemas-orvane-com:service:OrvaneConfiguration:1
    swu=urn:schemas-orvane-com:service:SoftwareUpdate:1
    code=$(soap_post "$addr" 49152 /control/OrvaneConfiguration-1 "$cfg" GetLocation GetLocation.xml "$tmp/r1")
    [ "$code" = 200 ] || bad "$addr GetLocation: HTTP $code"
    has "$tmp/r1" "<location>http://$addr:49152/description.xml</location>" "$addr GetLocation"
    code=$(soap_post "$addr" 80 /control/OrvaneConfiguration-1 "$cfg" GetModelName GetModelName.xml "$tmp/r2")
    [ "$code" = 200 ] || bad "$addr GetModelName: HTTP $code"
    has "$tmp/r2" "<modelName>QN210</modelName>" "$addr GetModelName"
    code=$(soap_post "$addr" 49152 /control/SoftwareUpdate-1 "$swu" GetModules GetModules.xml "$tmp/r3")
    [ "$code" = 200 ] || bad "$addr GetModules: HTTP $code"
    has "$tmp/r3" "<packageVersion>1.7.0</packageVersion>" "$addr GetModules"
    has "$tmp/r3" "GetModulesResponse" "$addr GetModules"
    # the device logged what curl sent
    has "$log" "\"soap_action\": \"\\\\\"$swu#GetModules\\\\\"\"" "$addr log"
    has "$log" '"operation": "GetLocation"' "$addr log"
done
[ "$fail" = 0 ] && echo "curl: description, snapshot and vendor SOAP ok on $i device(s)"
exit "$fail"
