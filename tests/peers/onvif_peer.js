// The npm package "onvif" reads the network interfaces, gateway and DNS of
// every simulated device of the lab and reboots it; the device must answer
// as a real ONVIF device does and come back after the reboot.
'use strict';
const net = require('net');
const path = require('path');
const { Cam } = require('onvif');

const addrs = (process.env.LAB_DEVICE_ADDRS || '').split(' ').filter(Boolean);
const labDir = process.env.LAB_DIR;
const user = process.env.PEER_USER || '';
const password = process.env.PEER_PASSWORD || '';
if (!addrs.length || !labDir) {
  console.error('onvif_peer: run me with scripts/lab');
  process.exit(2);
}

function control(index, request) {
  return new Promise((resolve, reject) => {
    const sock = net.connect(path.join(labDir, `dev${index}`, 'control.sock'));
    let data = '';
    sock.on('data', (d) => {
      data += d;
      if (data.endsWith('\n')) { sock.end(); resolve(JSON.parse(data)); }
    });
    sock.on('error', reject);
    sock.write(JSON.stringify(request) + '\n');
  });
}

function call(cam, method, ...args) {
  return new Promise((resolve, reject) => {
    cam[method](...args, (err, result) => (err ? reject(err) : resolve(result)));
  });
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function check(cond, text) {
  if (!cond) throw new Error(text);
}

async function one(addr, index) {
  const state = (await control(index, { cmd: 'get' })).state;
  const cam = new Cam({ hostname: addr, port: 80, path: '/onvif/services',
                        username: user, password, autoconnect: false,
                        timeout: 3000 });
  // the service addresses come from the device, as with a real camera
  const caps = await call(cam, 'getCapabilities');
  check(cam.uri.device && cam.uri.device.path === '/onvif/services',
        `device service at ${JSON.stringify(caps.device)}`);
  check(cam.uri.deviceIO, 'no DeviceIO service address');

  const ifaces = await call(cam, 'getNetworkInterfaces');
  const iface = ifaces[0];
  check(iface.$.token === state.interface_token, `token ${iface.$.token}`);
  check(iface.info.hwAddress === state.mac, `MAC ${iface.info.hwAddress}`);
  const manual = iface.IPv4.config.manual;
  check(manual.address === addr, `address ${manual.address}`);
  check(Number(manual.prefixLength) === state.prefix, `prefix ${manual.prefixLength}`);
  check(iface.IPv4.config.DHCP === false, 'DHCP flag');

  const gw = await call(cam, 'getNetworkDefaultGateway');
  check(gw.IPv4Address === state.gateway, `gateway ${JSON.stringify(gw)}`);

  const dns = await call(cam, 'getDNS');
  const manualDns = [].concat(dns.DNSManual || []).map((d) => d.IPv4Address);
  check(JSON.stringify(manualDns) === JSON.stringify(state.dns),
        `DNS ${JSON.stringify(manualDns)} != ${JSON.stringify(state.dns)}`);

  // a set request written by an independent client passes the strict
  // checks, and DNS servers take effect at once, as on an ONVIF device
  const dnsNow = await call(cam, 'setDNS', {
    fromDHCP: false, DNSManual: [{ type: 'IPv4', IPv4Address: '10.77.0.53' }] });
  const setDns = [].concat(dnsNow.DNSManual || []).map((d) => d.IPv4Address);
  check(JSON.stringify(setDns) === '["10.77.0.53"]', `DNS after setDNS ${JSON.stringify(setDns)}`);

  const message = await call(cam, 'systemReboot');
  check(typeof message === 'string' && message.length > 0, 'reboot message');

  // silent while rebooting, then back: as long as the device's own state
  // says it is rebooting (the test's time limit ends a device that never
  // comes back), however long a loaded machine takes
  let sawSilent = false;
  for (;;) {
    const st = await control(index, { cmd: 'get' });
    if (st.silent) sawSilent = true;
    if (st.reboots === 1 && !st.silent && !st.rebooting) break;
    await sleep(20);
  }
  const after = await control(index, { cmd: 'get' });
  check(after.reboots === 1 && !after.silent, `device did not come back: ${JSON.stringify(after.reboots)}`);
  check(sawSilent, 'the device never went silent while rebooting');
  const again = await call(cam, 'getNetworkInterfaces');
  check(again[0].IPv4.config.manual.address === addr, 'address after reboot');
  console.log(`${addr}: interfaces, gateway ${gw.IPv4Address}, DNS ${manualDns.join(',')}, reboot ok`);
}

(async () => {
  await Promise.all(addrs.map((a, i) => one(a, i + 1)));
  if (user) {
    // with credentials the client authenticates by WS-UsernameToken
    const fs = require('fs');
    for (let i = 1; i <= addrs.length; i++) {
      const log = fs.readFileSync(path.join(labDir, `dev${i}`, 'requests.jsonl'), 'utf8')
        .split('\n').filter(Boolean).map(JSON.parse)
        .filter((e) => e.kind === 'request' && e.path === '/onvif/services');
      check(log.length >= 5, `device ${i} logged ${log.length} ONVIF requests`);
      check(log.every((e) => e.auth === 'usernametoken'), `device ${i}: not all by UsernameToken`);
    }
  }
  console.log(`onvif client read and rebooted all ${addrs.length} devices`);
})().catch((err) => {
  console.error(`onvif_peer: ${err.stack || err}`);
  process.exit(1);
});
