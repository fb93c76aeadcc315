// Runs the test aircraft's take-off in JSBSim (Debian's /usr/games/JSBSim,
// from the flightgear package): its UDP output (jsbsim/stream.xml) sent to
// `port` on this machine and its CSV output (jsbsim/csv.xml) into a fresh
// folder, both at `rate` moments a second. JSBSim writes its CSV inside the
// root folder it is given, so the run gets a root of its own whose
// aircraft, engine and scripts folders are links to ours.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
export const jsbsimDir = path.join(here, 'jsbsim');
export const jsbsim = process.env.JSBSIM || '/usr/games/JSBSim';

export function runJsbsim({ port, rate = 10, realtime = false, end = null, timeoutMs = 180000 }) {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'pelkad-jsbsim-'));
  for (const d of ['aircraft', 'engine', 'scripts']) fs.symlinkSync(path.join(jsbsimDir, d), path.join(root, d));
  const rated = (file) => fs.readFileSync(path.join(jsbsimDir, file), 'utf8').replace(/rate="\d+"/, `rate="${rate}"`);
  fs.writeFileSync(path.join(root, 'stream.xml'), rated('stream.xml').replace(/port="\d+"/, `port="${port}"`));
  fs.writeFileSync(path.join(root, 'csv.xml'), rated('csv.xml'));
  const args = [`--root=${root}`, '--script=scripts/takeoff.xml', `--logdirectivefile=${path.join(root, 'stream.xml')}`,
    `--logdirectivefile=${path.join(root, 'csv.xml')}`, '--nohighlight'];
  if (realtime) args.push('--realtime');
  if (end !== null) args.push(`--end=${end}`);
  let output = '';
  const proc = spawn(jsbsim, args, { cwd: root, stdio: ['ignore', 'pipe', 'pipe'] });
  proc.stdout.on('data', (d) => { output += d; });
  proc.stderr.on('data', (d) => { output += d; });
  const done = new Promise((resolve, reject) => {
    const timer = setTimeout(() => { proc.kill('SIGKILL'); reject(new Error(`JSBSim still running after ${timeoutMs / 1000} s`)); }, timeoutMs);
    proc.on('error', (e) => { clearTimeout(timer); reject(new Error(`${jsbsim} cannot be started (${e.message}); install it with tools/install-deps flightgear`)); });
    proc.on('exit', (code) => {
      clearTimeout(timer);
      if (code !== 0) reject(new Error(`JSBSim stopped with status ${code}:\n${output.slice(-2000)}`));
      else resolve();
    });
  });
  const result = {
    root,
    csv: path.join(root, 'takeoff.csv'),
    get output() { return output; },
    done,
    cleanup: () => fs.rmSync(root, { recursive: true, force: true }),
  };
  return realtime ? result : done.then(() => result);
}
