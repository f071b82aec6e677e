// An SSDP search sent by node-ssdp's client from the program's namespace of
// the lab must find every simulated device (run by scripts/lab).
'use strict';
const { Client } = require('node-ssdp');

const expected = (process.env.LAB_DEVICE_ADDRS || '').split(' ').filter(Boolean);
const target = 'urn:schemas-upnp-org:device:Basic:1';
if (!expected.length) {
  console.error('ssdp_peer: run me with scripts/lab');
  process.exit(2);
}

const client = new Client({ interfaces: ['labbr0'], explicitSocketBind: true });
const found = new Map();
client.on('response', (headers, statusCode, rinfo) => {
  if (statusCode !== 200 || headers.ST !== target) return;
  const location = new URL(headers.LOCATION);
  if (location.hostname !== rinfo.address) {
    console.error(`answer from ${rinfo.address} points at ${headers.LOCATION}`);
    process.exitCode = 1;
  }
  found.set(rinfo.address, headers.LOCATION);
});

client.start().then(() => {
  client.search(target);
  // the devices answer within a few tens of milliseconds; search twice
  setTimeout(() => client.search(target), 500);
  setTimeout(() => {
    client.stop();
    const missing = expected.filter((a) => !found.has(a));
    for (const [addr, loc] of found) console.log(`found ${addr} at ${loc}`);
    if (missing.length) {
      console.error(`not found: ${missing.join(' ')}`);
      process.exit(1);
    }
    if (found.size !== expected.length) {
      console.error(`unexpected answers: ${[...found.keys()].join(' ')}`);
      process.exit(1);
    }
    console.log(`node-ssdp found all ${expected.length} devices`);
    process.exit(process.exitCode || 0);
  }, 2000);
});
