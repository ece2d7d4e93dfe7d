// Opens the game's page in Debian's headless Chromium, served from SITE on
// loopback, and drives it through the DevTools protocol. Console lines go to
// stdout (console.log) and stderr (console.error), one a line, as the page
// wrote them. Run with node --experimental-websocket.
//
//   node web_page.mjs SITE QUERY [options]
//     --until REGEX     stop after a console line matching it (default: a trace's exit line)
//     --press KEY:REGEX after a line matching REGEX, press KEY (a DOM code, KeyW) every 250 ms
//                       until the next line matching --until
//     --first-frame PNG the canvas as first presented, written as PNG
//     --replays DIR     the kept replays, copied out of the page's storage at the end
//     --timing          one line on stderr: ms from navigation to the first frame
//     --eval EXPR       one line on stderr at the end: "eval: " and EXPR's value in the page
//     --notice          one line on stderr: "notice: " and what the page shows as the game's message
//     --cpu-from REGEX  one line on stderr at the end: the CPU milliseconds a frame
//                       Chromium's renderer and GPU processes spent from a line matching it
//     --seconds N       give up after N seconds (exit 1)
//     --profile DIR     keep the browser's profile there (default: a fresh one, removed)
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';

const [site, query, ...rest] = process.argv.slice(2);
const opt = { until: '^\\d+ exit -?\\d+$', seconds: 300 };
const flags = ['--timing', '--notice'];
for (let i = 0; i < rest.length; ++i) {
  const name = rest[i].replace(/^--/, '').replace(/-(.)/g, (_, c) => c.toUpperCase());
  opt[name] = flags.includes(rest[i]) ? true : rest[++i];
}

const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm', '.data': 'application/octet-stream' };
const server = http.createServer((request, answer) => {
  const file = path.join(site, decodeURIComponent(new URL(request.url, 'http://x').pathname));
  if (!file.startsWith(path.resolve(site))) { answer.writeHead(403).end(); return; }
  fs.readFile(file.endsWith('/') ? file + 'index.html' : file, (error, bytes) => {
    if (error) { answer.writeHead(404).end(); return; }
    answer.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream' }).end(bytes);
  });
});
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const url = `http://127.0.0.1:${server.address().port}/index.html${query ? '?' + query : ''}`;

const profile = opt.profile || fs.mkdtempSync(path.join(os.tmpdir(), 'hollowdrawn-chromium-'));
const browser = spawn('chromium', ['--headless=new', '--no-sandbox', '--no-first-run', '--disable-gpu',
  '--enable-unsafe-swiftshader', '--disable-background-networking', '--disable-component-update', '--disable-sync',
  '--disable-extensions', '--disable-default-apps', '--autoplay-policy=no-user-gesture-required',
  '--remote-debugging-port=0', '--remote-debugging-address=127.0.0.1', `--user-data-dir=${profile}`,
  '--window-size=800,600', 'about:blank'], { stdio: ['ignore', 'ignore', 'pipe'] });
let browserLog = '';
browser.stderr.on('data', (d) => { browserLog = (browserLog + d).slice(-4000); });

// CPU seconds of this browser's renderer and GPU processes so far.
function browserCpuSeconds() {
  let ticks = 0;
  for (const pid of fs.readdirSync('/proc').filter((n) => /^\d+$/.test(n))) {
    try {
      const args = fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8');
      if (!args.includes(profile) || !/--type=(renderer|gpu-process)/.test(args)) continue;
      const fields = fs.readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
      ticks += Number(fields[11]) + Number(fields[12]);
    } catch {}
  }
  return ticks / 100;
}
let cpuFrom = null;

let finished = false;
function finish(code) {
  if (finished) return;
  finished = true;
  try { browser.kill('SIGKILL'); } catch {}
  server.close();
  if (!opt.profile) setTimeout(() => { fs.rmSync(profile, { recursive: true, force: true }); process.exit(code); }, 200);
  else setTimeout(() => process.exit(code), 200);
}
const giveUp = setTimeout(() => {
  console.error(`web_page: no end within ${opt.seconds} s`);
  if (browserLog) console.error(browserLog);
  finish(1);
}, Number(opt.seconds) * 1000);
process.on('SIGTERM', () => finish(1));
process.on('SIGINT', () => finish(1));

async function devtoolsPort() {
  const file = path.join(profile, 'DevToolsActivePort');
  for (let i = 0; i < 600; ++i) {
    if (fs.existsSync(file)) {
      const text = fs.readFileSync(file, 'utf8').split('\n');
      if (text.length >= 2 && text[1]) return Number(text[0]);
    }
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error('chromium did not open its DevTools port:\n' + browserLog);
}

const port = await devtoolsPort();
const targets = await (await fetch(`http://127.0.0.1:${port}/json/list`)).json();
const target = targets.find((t) => t.type === 'page');
const socket = new WebSocket(target.webSocketDebuggerUrl);
await new Promise((resolve, reject) => { socket.onopen = resolve; socket.onerror = reject; });
let nextId = 1;
const waiting = new Map();
function send(method, params = {}) {
  const id = nextId++;
  socket.send(JSON.stringify({ id, method, params }));
  return new Promise((resolve, reject) => waiting.set(id, { resolve, reject }));
}
async function evaluate(expression) {
  const answer = await send('Runtime.evaluate', { expression, awaitPromise: true, returnByValue: true });
  if (answer.exceptionDetails) throw new Error(JSON.stringify(answer.exceptionDetails));
  return answer.result.value;
}

const until = new RegExp(opt.until);
let pressing = null;
const [pressKey, pressAfter] = opt.press ? [opt.press.slice(0, opt.press.indexOf(':')), new RegExp(opt.press.slice(opt.press.indexOf(':') + 1))] : [];
async function press(code) {
  const key = code.startsWith('Key') ? code.slice(3).toLowerCase() : code.replace('Arrow', 'Arrow');
  const keyCode = code.startsWith('Key') ? code.charCodeAt(3) : { ArrowLeft: 37, ArrowUp: 38, ArrowRight: 39, ArrowDown: 40, Enter: 13 }[code];
  const base = { key, code, windowsVirtualKeyCode: keyCode, nativeVirtualKeyCode: keyCode };
  await send('Input.dispatchKeyEvent', { type: 'keyDown', ...base, text: key.length === 1 ? key : undefined });
  await new Promise((r) => setTimeout(r, 60));
  await send('Input.dispatchKeyEvent', { type: 'keyUp', ...base });
}

async function end(code) {
  clearTimeout(giveUp);
  if (pressing) clearInterval(pressing);
  try {
    if (opt.firstFrame) {
      const data = await evaluate('window.__firstFrame || null');
      if (!data) { console.error('web_page: no frame was presented'); code = 1; }
      else fs.writeFileSync(opt.firstFrame, Buffer.from(data.split(',')[1], 'base64'));
    }
    if (opt.eval) console.error('eval: ' + JSON.stringify(await evaluate(opt.eval)));
    if (opt.notice) console.error('notice: ' + await evaluate("document.getElementById('notice').textContent"));
    if (opt.timing) console.error(`web_page: first frame ${Math.round(await evaluate('window.__firstFrameMs || -1'))} ms after navigation`);
    if (opt.replays) {
      // The page keeps its storage every 2 s; wait for it, then copy it out.
      await new Promise((r) => setTimeout(r, 2500));
      const files = await evaluate(`(() => { const d = '/home/web/.local/share/hollowdrawn/replays'; if (!FS.analyzePath(d).exists) return {};
        const o = {}; for (const n of FS.readdir(d)) if (n[0] !== '.') o[n] = Array.from(FS.readFile(d + '/' + n)); return o; })()`);
      fs.mkdirSync(opt.replays, { recursive: true });
      for (const [name, bytes] of Object.entries(files)) fs.writeFileSync(path.join(opt.replays, name), Buffer.from(bytes));
    }
  } catch (e) {
    console.error('web_page: ' + e.message);
    code = 1;
  }
  finish(code);
}

socket.onmessage = (event) => {
  const message = JSON.parse(event.data);
  if (message.id && waiting.has(message.id)) {
    const { resolve, reject } = waiting.get(message.id);
    waiting.delete(message.id);
    if (message.error) reject(new Error(message.error.message)); else resolve(message.result);
    return;
  }
  if (message.method === 'Runtime.exceptionThrown') {
    console.error('web_page: page exception: ' + JSON.stringify(message.params.exceptionDetails).slice(0, 800));
    return;
  }
  if (message.method !== 'Runtime.consoleAPICalled' || finished) return;
  const { type, args } = message.params;
  const line = args.map((a) => (a.value !== undefined ? String(a.value) : a.description || '')).join(' ');
  (type === 'error' || type === 'warning' ? process.stderr : process.stdout).write(line + '\n');
  if (opt.cpuFrom && !cpuFrom && new RegExp(opt.cpuFrom).test(line))
    cpuFrom = { seconds: browserCpuSeconds(), frame: Number(line.split(' ')[0]) };
  if (cpuFrom && until.test(line)) {
    const frames = Number(line.split(' ')[0]) - cpuFrom.frame;
    console.error(`web_page: cpu_ms_per_frame ${((browserCpuSeconds() - cpuFrom.seconds) * 1000 / frames).toFixed(3)} frames ${frames}`);
  }
  if (pressKey && !pressing && pressAfter.test(line)) pressing = setInterval(() => press(pressKey).catch(() => {}), 250);
  if (until.test(line)) end(0);
};

// Keeps a copy of the first frame the page presents, and when it came.
const firstFrameHook = `(() => {
  const keep = (canvas) => { if (window.__firstFrame) return;
    window.__firstFrameMs = performance.now(); window.__firstFrame = canvas.toDataURL('image/png'); };
  const put = CanvasRenderingContext2D.prototype.putImageData;
  CanvasRenderingContext2D.prototype.putImageData = function (...a) { put.apply(this, a); keep(this.canvas); };
})();`;
await send('Runtime.enable');
await send('Page.enable');
await send('Page.addScriptToEvaluateOnNewDocument', { source: firstFrameHook });
await send('Page.navigate', { url });
