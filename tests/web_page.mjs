// Opens the game's page in Debian's headless Chromium, served from SITE on
// loopback (or from SITE itself when it is an http:// origin, such as a
// lobby's), and drives it through the DevTools protocol. Console lines go to
// stdout (console.log) and stderr (console.error), one a line, as the page
// wrote them. Run with node --experimental-websocket.
//
//   node web_page.mjs SITE QUERY [options]   one page, its lines on stdout and stderr
//   node web_page.mjs SITE --plan FILE       several pages, one after another, in one browser:
//                                            a line a page, tab-separated: NAME QUERY [options],
//                                            its lines in NAME.out and NAME.err beside FILE
//     --until REGEX     stop after a console line matching it (default: a trace's exit line);
//                       "first-frame": once the page has presented its first frame
//     --press KEY       once the page has presented its first frame, press KEY (a DOM code,
//                       KeyW) every 250 ms until the page has been read
//     --presses N       press it N times only
//     --keys K1,K2,...  once the page has presented its first frame, press these keys in turn
//     --keep-storage    start with what the page before this one left in the browser's storage
//     --pad-press N     as --press, with button N of a standard gamepad the page is told was
//                       plugged in once it has presented its first frame (0: the south button)
//     --open-file FILE  once the page has presented its first frame, choose FILE in its replay
//                       file picker
//     --first-frame PNG the canvas as first presented, written as PNG
//     --replays DIR     the kept replays, copied out of the page's IndexedDB at the end
//     --copy-out FROM:TO a file the game wrote in the page (FROM), written to TO at the end
//     --linger MS       once the page ends, wait MS more before reading it
//     --page-shot PNG   the whole page as the browser shows it, at the end
//     --shot-at MS:PNG  the whole page as the browser shows it MS milliseconds after the first frame
//     --timing          one line on stderr: ms from navigation to the first frame
//     --eval EXPR       one line on stderr at the end: "eval: " and EXPR's value in the page
//     --notice          one line on stderr: "notice: " and what the page shows as the game's message
//     --cpu-from REGEX  one line on stderr at the end: the CPU milliseconds a frame
//                       Chromium's renderer and GPU processes spent from a line matching it
//                       ("first-frame": from the first frame presented, frame 0)
//     --seconds N       give up on the page after N seconds (exit 1)
// Each page starts with its origin's storage empty.
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';

import { startChromium } from './headless_chromium.mjs';

const [site, first, ...rest] = process.argv.slice(2);
const flags = ['--timing', '--notice', '--keep-storage'];
function readOptions(words) {
  const opt = { until: '^\\d+ exit -?\\d+$', seconds: 300 };
  for (let i = 0; i < words.length; ++i) {
    const name = words[i].replace(/^--/, '').replace(/-(.)/g, (_, c) => c.toUpperCase());
    opt[name] = flags.includes(words[i]) ? true : words[++i];
  }
  return opt;
}
const write = (stream) => (line) => stream.write(line + '\n');
let pages;
if (first === '--plan') {
  const dir = path.dirname(rest[0]);
  pages = fs.readFileSync(rest[0], 'utf8').split('\n').filter((l) => l.trim()).map((l) => {
    const [name, query, ...words] = l.split('\t');
    const out = fs.openSync(path.join(dir, name + '.out'), 'w'), err = fs.openSync(path.join(dir, name + '.err'), 'w');
    return { name, query, opt: readOptions(words), out: (s) => fs.writeSync(out, s + '\n'), err: (s) => fs.writeSync(err, s + '\n') };
  });
} else {
  pages = [{ name: 'page', query: first, opt: readOptions(rest), out: write(process.stdout), err: write(process.stderr) }];
}

const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm', '.data': 'application/octet-stream' };
const server = /^https?:\/\//.test(site) ? null : http.createServer((request, answer) => {
  const file = path.join(path.resolve(site), decodeURIComponent(new URL(request.url, 'http://x').pathname));
  if (!file.startsWith(path.resolve(site))) { answer.writeHead(403).end(); return; }
  fs.readFile(file.endsWith('/') ? file + 'index.html' : file, (error, bytes) => {
    if (error) { answer.writeHead(404).end(); return; }
    answer.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream' }).end(bytes);
  });
});
if (server) await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const origin = server ? `http://127.0.0.1:${server.address().port}` : site.replace(/\/$/, '');

const chromium = startChromium();
const { browser } = chromium;

// CPU seconds of this browser's renderer and GPU processes so far (the
// browser's descendants of those types), or of its GPU process alone.
function browserCpuSeconds(types = 'renderer|gpu-process') {
  const processes = new Map();
  for (const pid of fs.readdirSync('/proc').filter((n) => /^\d+$/.test(n))) {
    try {
      const fields = fs.readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
      const args = fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8');
      processes.set(Number(pid), { parent: Number(fields[1]), ticks: Number(fields[11]) + Number(fields[12]), args });
    } catch {}
  }
  const descends = (pid) => {
    for (let p = processes.get(pid); p; p = processes.get(p.parent)) if (p.parent === browser.pid) return true;
    return false;
  };
  let ticks = 0;
  for (const [pid, p] of processes) if (new RegExp(`--type=(${types})`).test(p.args) && descends(pid)) ticks += p.ticks;
  return ticks / 100;
}

let finished = false;
function finish(code) {
  if (finished) return;
  finished = true;
  if (server) server.close();
  chromium.stop(() => process.exit(code));
}
process.on('SIGTERM', () => finish(1));
process.on('SIGINT', () => finish(1));

const port = await chromium.devtoolsPort();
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

async function press(code) {
  const key = code.startsWith('Key') ? code.slice(3).toLowerCase() : code;
  const keyCode = code.startsWith('Key') ? code.charCodeAt(3) : { ArrowLeft: 37, ArrowUp: 38, ArrowRight: 39, ArrowDown: 40, Enter: 13, Escape: 27 }[code];
  const base = { key, code, windowsVirtualKeyCode: keyCode, nativeVirtualKeyCode: keyCode };
  await send('Input.dispatchKeyEvent', { type: 'keyDown', ...base, text: key.length === 1 ? key : undefined });
  await new Promise((r) => setTimeout(r, 60));
  await send('Input.dispatchKeyEvent', { type: 'keyUp', ...base });
}

// A standard gamepad, as the browser's Gamepad API shows one: the page's
// navigator.getGamepads() lists it once the connection event has been sent.
const fakePadHook = `(() => {
  const buttons = Array.from({ length: 17 }, () => ({ pressed: false, touched: false, value: 0 }));
  window.__pad = { id: 'Test pad (STANDARD GAMEPAD)', index: 0, connected: true, mapping: 'standard',
    timestamp: 0, axes: [0, 0, 0, 0], buttons };
  window.__pads = [null, null, null, null];
  navigator.getGamepads = () => window.__pads;
})();`;
const plugInPad = `(() => {
  window.__pads[0] = window.__pad;
  const event = new Event('gamepadconnected');
  Object.defineProperty(event, 'gamepad', { value: window.__pad });
  window.dispatchEvent(event);
})()`;
async function pressPad(button) {
  const set = (down) => evaluate(`(() => { const b = window.__pad.buttons[${button}];
    b.pressed = b.touched = ${down}; b.value = ${down ? 1 : 0}; window.__pad.timestamp = performance.now(); })()`);
  await set(true);
  await new Promise((r) => setTimeout(r, 60));
  await set(false);
}

// What the page keeps in IndexedDB, as a reload would find it: the game's
// files are copied there a moment after they are written.
const keptReplays = `new Promise((resolve, reject) => {
  const open = indexedDB.open('/home/web');
  open.onerror = () => reject(open.error);
  open.onsuccess = () => {
    const names = open.result.objectStoreNames;
    if (!names.contains('FILE_DATA')) { resolve({}); return; }
    const all = open.result.transaction('FILE_DATA').objectStore('FILE_DATA').openCursor();
    const o = {};
    all.onerror = () => reject(all.error);
    all.onsuccess = () => {
      const c = all.result;
      if (!c) { resolve(o); return; }
      const m = /\\/replays\\/([^/]+\\.replay)$/.exec(c.key);
      if (m && c.value.contents) o[m[1]] = Array.from(c.value.contents);
      c.continue();
    };
  };
})`;

// The page's last words: what the options ask to be read from it.
async function collect(page) {
  const { opt } = page;
  if (opt.linger) await new Promise((r) => setTimeout(r, Number(opt.linger)));
  if (page.shot) await page.shot;
  if (opt.pageShot) fs.writeFileSync(opt.pageShot, Buffer.from((await send('Page.captureScreenshot', { format: 'png' })).data, 'base64'));
  if (opt.firstFrame) {
    const data = await evaluate('window.__firstFrame || null');
    if (!data) throw new Error('no frame was presented');
    fs.writeFileSync(opt.firstFrame, Buffer.from(data.split(',')[1], 'base64'));
  }
  if (opt.copyOut) {
    const [from, to] = opt.copyOut.split(':');
    const bytes = await evaluate(`Array.from(FS.readFile(${JSON.stringify(from)}))`);
    fs.writeFileSync(to, Buffer.from(bytes));
  }
  if (opt.eval) page.err('eval: ' + JSON.stringify(await evaluate(opt.eval)));
  if (opt.notice) page.err('notice: ' + await evaluate("document.getElementById('notice').textContent"));
  if (opt.timing) page.err(`web_page: first frame ${Math.round(await evaluate('window.__firstFrameMs || -1'))} ms after navigation`);
  if (opt.replays) {
    await new Promise((r) => setTimeout(r, 1500));
    const files = await evaluate(keptReplays);
    fs.mkdirSync(opt.replays, { recursive: true });
    for (const [name, bytes] of Object.entries(files)) fs.writeFileSync(path.join(opt.replays, name), Buffer.from(bytes));
  }
}

// The page being run: its console lines, its presses, its end.
let current = null;
function onConsole(type, line) {
  const page = current;
  if (!page || page.ended) return;
  const { opt } = page;
  (type === 'error' || type === 'warning' ? page.err : page.out)(line);
  if (opt.cpuFrom && opt.cpuFrom !== 'first-frame' && !page.cpuFrom && new RegExp(opt.cpuFrom).test(line))
    page.cpuFrom = { seconds: browserCpuSeconds(), gpu: browserCpuSeconds('gpu-process'), frame: Number(line.split(' ')[0]) };
  const ends = opt.until !== 'first-frame' && new RegExp(opt.until).test(line);
  if (page.cpuFrom && ends) {
    const frames = Number(line.split(' ')[0]) - page.cpuFrom.frame;
    page.err(`web_page: cpu_ms_per_frame ${((browserCpuSeconds() - page.cpuFrom.seconds) * 1000 / frames).toFixed(3)} frames ${frames} gpu ${((browserCpuSeconds('gpu-process') - page.cpuFrom.gpu) * 1000 / frames).toFixed(3)}`);
  }
  if (ends) page.end(0);
}

// Until the page has presented a frame: then the presses begin, or the page ends.
function watchFirstFrame(page) {
  const { opt } = page;
  if (!opt.press && !opt.keys && !opt.padPress && !opt.openFile && !opt.shotAt && opt.until !== 'first-frame' && opt.cpuFrom !== 'first-frame') return;
  let asking = false;
  const look = setInterval(async () => {
    if (page.ended) { clearInterval(look); return; }
    if (asking) return;
    asking = true;
    const shown = await evaluate('!!window.__firstFrame').catch(() => false);
    asking = false;
    if (!shown || page.ended || page.seen) return;
    page.seen = true;
    clearInterval(look);
    if (opt.cpuFrom === 'first-frame') page.cpuFrom = { seconds: browserCpuSeconds(), gpu: browserCpuSeconds('gpu-process'), frame: 0 };
    if (opt.shotAt) {
      const [ms, png] = opt.shotAt.split(':');
      page.shot = new Promise((done) => setTimeout(async () => {
        const { data } = await send('Page.captureScreenshot', { format: 'png' });
        fs.writeFileSync(png, Buffer.from(data, 'base64'));
        done();
      }, Number(ms)));
    }
    if (opt.openFile) {
      // As a person would: the file chosen in the page's own picker.
      await send('DOM.enable');
      const { root } = await send('DOM.getDocument');
      const { nodeId } = await send('DOM.querySelector', { nodeId: root.nodeId, selector: '#replay-file' });
      await send('DOM.setFileInputFiles', { nodeId, files: [path.resolve(opt.openFile)] });
    }
    if (opt.keys) {
      await send('Page.bringToFront');
      const keys = opt.keys.split(',');
      page.pressing = setInterval(() => { if (keys.length) press(keys.shift()).catch(() => {}); }, 300);
    }
    if (opt.padPress) {
      await evaluate(plugInPad);
      page.pressing = setInterval(() => { pressPad(Number(opt.padPress)).catch(() => {}); }, 250);
    }
    if (opt.press) {
      await send('Page.bringToFront');
      let left = Number(opt.presses || Infinity);
      page.pressing = setInterval(() => { if (left-- > 0) press(opt.press).catch(() => {}); }, 250);
    }
    if (opt.until === 'first-frame') page.end(0);
  }, 100);
}

async function runPage(page) {
  if (!page.opt.keepStorage) await send('Storage.clearDataForOrigin', { origin, storageTypes: 'all' });
  const ended = new Promise((resolve) => { page.end = resolve; });
  const giveUp = setTimeout(() => {
    page.err(`web_page: no end within ${page.opt.seconds} s`);
    if (chromium.log) page.err(chromium.log);
    page.end(1);
  }, Number(page.opt.seconds) * 1000);
  current = page;
  await send('Page.navigate', { url: `${origin}/index.html${page.query ? '?' + page.query : ''}` });
  watchFirstFrame(page);
  let code = await ended;
  page.ended = true;
  clearTimeout(giveUp);
  try {
    await collect(page);
  } catch (e) {
    page.err('web_page: ' + e.message);
    code = 1;
  }
  if (page.pressing) clearInterval(page.pressing);
  current = null;
  await send('Page.navigate', { url: 'about:blank' });
  return code;
}

socket.onmessage = (event) => {
  const message = JSON.parse(event.data);
  if (message.id && waiting.has(message.id)) {
    const { resolve, reject } = waiting.get(message.id);
    waiting.delete(message.id);
    if (message.error) reject(new Error(message.error.message)); else resolve(message.result);
    return;
  }
  if (message.method === 'Runtime.exceptionThrown' && current) {
    current.err('web_page: page exception: ' + JSON.stringify(message.params.exceptionDetails).slice(0, 800));
    return;
  }
  if (message.method !== 'Runtime.consoleAPICalled') return;
  const { type, args } = message.params;
  onConsole(type, args.map((a) => (a.value !== undefined ? String(a.value) : a.description || '')).join(' '));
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
await send('Page.addScriptToEvaluateOnNewDocument', { source: fakePadHook });
let failed = 0;
for (const page of pages) failed |= await runPage(page);
finish(failed);
