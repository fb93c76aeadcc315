// Records the fixture that `make test` replays: the test aircraft's take-off
// in JSBSim (tests/live/jsbsim), its UDP stream caught datagram by datagram
// into takeoff.udp, one line each as it came (the labels datagram first).
// Run it again after changing the aircraft or its script:
//   node tests/live/record-fixture.mjs
// It needs JSBSim (Debian's flightgear package: tools/install-deps flightgear).
import dgram from 'node:dgram';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { runJsbsim } from './jsbsim.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const datagrams = [];
const socket = dgram.createSocket('udp4');
await new Promise((resolve) => socket.bind(0, '127.0.0.1', resolve));
socket.on('message', (d) => datagrams.push(d.toString('latin1')));
// Five moments a second keep the fixture small; the flight is the same.
const run = await runJsbsim({ port: socket.address().port, rate: 5 });
await new Promise((r) => setTimeout(r, 500));
socket.close();
if (!datagrams.length) throw new Error(`no datagram came from JSBSim; its output:\n${run.output}`);
const text = datagrams.map((d) => d.replace(/\n$/, '')).join('\n') + '\n';
fs.writeFileSync(path.join(here, 'takeoff.udp'), text);
console.log(`record-fixture: ${datagrams.length} datagrams, ${text.length} bytes into tests/live/takeoff.udp`);
run.cleanup();
