// Debian's headless Chromium for the page's tests: a profile of its own
// (removed at the end), the tail of its log, and its DevTools port.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

export function startChromium(extraFlags = []) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'hollowdrawn-chromium-'));
  const browser = spawn('chromium', ['--headless=new', '--no-sandbox', '--no-first-run', '--disable-gpu',
    '--enable-unsafe-swiftshader', '--disable-background-networking', '--disable-component-update', '--disable-sync',
    '--disable-extensions', '--disable-default-apps', '--autoplay-policy=no-user-gesture-required', ...extraFlags,
    '--remote-debugging-port=0', '--remote-debugging-address=127.0.0.1', `--user-data-dir=${profile}`,
    // Its temporary files (the singleton's socket folder among them) go in the profile, removed at the end.
    '--window-size=800,600', 'about:blank'], { stdio: ['ignore', 'ignore', 'pipe'], env: { ...process.env, TMPDIR: profile } });
  const chromium = { browser, log: '' };
  browser.stderr.on('data', (d) => { chromium.log = (chromium.log + d).slice(-4000); });

  chromium.devtoolsPort = async () => {
    const file = path.join(profile, 'DevToolsActivePort');
    for (let i = 0; i < 600; ++i) {
      if (fs.existsSync(file)) {
        const text = fs.readFileSync(file, 'utf8').split('\n');
        if (text.length >= 2 && text[1]) return Number(text[0]);
      }
      await new Promise((r) => setTimeout(r, 100));
    }
    throw new Error('chromium did not open its DevTools port:\n' + chromium.log);
  };

  // Ends the browser, then (a moment later, once it has let go of its
  // profile) removes the profile and calls `then`.
  chromium.stop = (then) => {
    try { browser.kill('SIGKILL'); } catch {}
    setTimeout(() => { fs.rmSync(profile, { recursive: true, force: true }); then(); }, 200);
  };
  return chromium;
}
