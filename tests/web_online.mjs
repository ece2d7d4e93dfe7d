// Two pages of the game in one headless Chromium play each other online:
// the first hosts, and once it has written its room code to the console the
// second joins with that code. Each page's console lines go to NAME.out
// (console.log) and NAME.err (the rest) in OUTDIR; a file either page wrote
// is copied out at the end. Run with node --experimental-websocket.
//
//   node web_online.mjs ORIGIN OUTDIR SECONDS HOST_QUERY JOIN_QUERY [FROM:TO...] [fault:AFTER:EXPR]
// JOIN_QUERY's word CODE becomes the host's code; a JOIN_QUERY that begins
// with LINK opens the link the host page offers, the rest of JOIN_QUERY
// after it (host.err gets "web_online: link URL", and "web_online: the link
// went once the match was on" when it did); FROM is "host:" or
// "join:" and a path in that page, TO a file here. A fault: AFTER seconds
// into the match, EXPR is run in the joining page (a hostile or vanishing
// peer), and only the host is waited for. Exit 0 once the pages
// have printed a trace's exit line within SECONDS, else 1. With only:host
// or only:join, this browser opens that page alone (each in a network
// namespace of its own): the host writes its code to OUTDIR/code, where the
// joiner waits for it.
import fs from 'node:fs';
import path from 'node:path';

import { startChromium } from './headless_chromium.mjs';

const [origin, outDir, seconds, hostQuery, joinQuery, ...extras] = process.argv.slice(2);
const copies = extras.filter((e) => !e.startsWith('fault:') && !e.startsWith('only:'));
const only = extras.filter((e) => e.startsWith('only:')).map((e) => e.slice(5))[0];
const fault = extras.filter((e) => e.startsWith('fault:')).map((e) => {
  const [, after, ...expression] = e.split(':');
  return { seconds: Number(after), expression: expression.join(':') };
})[0];
const exitLine = /^\d+ exit -?\d+$/;
// Host candidates as plain loopback addresses, not mDNS names that two pages
// in a sandbox-free headless browser cannot resolve; no page is throttled
// for being out of sight.
const chromium = startChromium(['--allow-loopback-in-peer-connection', '--disable-features=WebRtcHideLocalIpsWithMdns',
  '--disable-background-timer-throttling', '--disable-renderer-backgrounding', '--disable-backgrounding-occluded-windows']);

let finished = false;
function finish(code) {
  if (finished) return;
  finished = true;
  chromium.stop(() => process.exit(code));
}
process.on('SIGTERM', () => finish(1));
process.on('SIGINT', () => finish(1));
const giveUp = setTimeout(() => {
  for (const p of pages) if (!p.done) p.err(`web_online: no exit line within ${seconds} s`);
  if (chromium.log) fs.writeFileSync(path.join(outDir, 'browser.log'), chromium.log);
  finish(1);
}, Number(seconds) * 1000);

// One page: its DevTools connection, its console lines, its end.
async function openPage(name, url, target) {
  const out = fs.openSync(path.join(outDir, name + '.out'), 'w'), err = fs.openSync(path.join(outDir, name + '.err'), 'w');
  const page = { name, out: (s) => fs.writeSync(out, s + '\n'), err: (s) => fs.writeSync(err, s + '\n'), listeners: [] };
  page.ended = new Promise((resolve) => { page.end = resolve; });
  const socket = new WebSocket(target.webSocketDebuggerUrl);
  await new Promise((resolve, reject) => { socket.onopen = resolve; socket.onerror = reject; });
  let nextId = 1;
  const waiting = new Map();
  page.send = (method, params = {}) => {
    const id = nextId++;
    socket.send(JSON.stringify({ id, method, params }));
    return new Promise((resolve, reject) => waiting.set(id, { resolve, reject }));
  };
  socket.onmessage = (event) => {
    const m = JSON.parse(event.data);
    if (m.id && waiting.has(m.id)) {
      const { resolve, reject } = waiting.get(m.id);
      waiting.delete(m.id);
      if (m.error) reject(new Error(m.error.message)); else resolve(m.result);
      return;
    }
    if (m.method === 'Runtime.exceptionThrown') page.err('web_online: page exception: ' + JSON.stringify(m.params.exceptionDetails).slice(0, 800));
    if (m.method !== 'Runtime.consoleAPICalled' || page.done) return;
    const line = m.params.args.map((a) => (a.value !== undefined ? String(a.value) : a.description || '')).join(' ');
    (m.params.type === 'log' ? page.out : page.err)(line);
    for (const listen of page.listeners) listen(line);
    if (m.params.type === 'log' && exitLine.test(line)) { page.done = true; page.end(); }
  };
  await page.send('Runtime.enable');
  await page.send('Page.navigate', { url });
  return page;
}

// The link a host page shows, once it shows one.
async function offeredLink(host) {
  for (;;) {
    const answer = await host.send('Runtime.evaluate', { returnByValue: true,
      expression: "document.getElementById('join-link').hidden ? '' : document.getElementById('join-link-text').value" });
    if (answer.result && answer.result.value) {
      host.err('web_online: link ' + answer.result.value);
      return answer.result.value;
    }
    await new Promise((r) => setTimeout(r, 100));
  }
}

// The host's link is taken away while its match is on (its page linked).
function watchTheLinkGo(host) {
  const look = setInterval(async () => {
    if (host.done) { clearInterval(look); return; }
    const gone = await host.send('Runtime.evaluate', { returnByValue: true,
      expression: "hollowdrawnRtc.linked() && document.getElementById('join-link').hidden" }).catch(() => null);
    if (!gone || !gone.result || gone.result.value !== true || host.done) return;
    clearInterval(look);
    host.err('web_online: the link went once the match was on');
  }, 250);
}

async function copyOut(page, from, to) {
  const answer = await page.send('Runtime.evaluate', { expression: `Array.from(FS.readFile(${JSON.stringify(from)}))`, returnByValue: true });
  if (answer.exceptionDetails) throw new Error(`${page.name}: cannot read ${from}`);
  fs.writeFileSync(to, Buffer.from(answer.result.value));
}

// The joining page: in a window of its own beside the host's, so that
// neither is a tab in the background, or in this browser's first tab.
async function openJoin(port, list, code, host) {
  let target = list.find((t) => t.type === 'page');
  if (!only) {
    const browserTarget = new WebSocket((await (await fetch(`http://127.0.0.1:${port}/json/version`)).json()).webSocketDebuggerUrl);
    await new Promise((resolve, reject) => { browserTarget.onopen = resolve; browserTarget.onerror = reject; });
    const created = await new Promise((resolve) => {
      browserTarget.onmessage = (event) => resolve(JSON.parse(event.data).result);
      browserTarget.send(JSON.stringify({ id: 1, method: 'Target.createTarget', params: { url: 'about:blank', newWindow: true } }));
    });
    target = (await (await fetch(`http://127.0.0.1:${port}/json/list`)).json()).find((t) => t.id === created.targetId);
  }
  const byLink = joinQuery.startsWith('LINK');
  const joinUrl = byLink ? (await offeredLink(host)) + joinQuery.slice(4) : `${origin}/index.html?${joinQuery.replace('CODE', code)}`;
  const join = await openPage('join', joinUrl, target);
  pages.push(join);
  if (byLink) watchTheLinkGo(host);
  return join;
}

const pages = [];
try {
  const port = await chromium.devtoolsPort();
  const list = await (await fetch(`http://127.0.0.1:${port}/json/list`)).json();
  const codeFile = path.join(outDir, 'code');
  let code = null, host = null;
  if (only !== 'join') {
    host = await openPage('host', `${origin}/index.html?${hostQuery}`, list.find((t) => t.type === 'page'));
    pages.push(host);
    code = await new Promise((resolve) => host.listeners.push((line) => {
      const m = /^hollowdrawn: room code ([2-9A-HJ-NP-Z]{6})$/.exec(line);
      if (m) resolve(m[1]);
    }));
    if (only) { fs.writeFileSync(codeFile + '.new', code); fs.renameSync(codeFile + '.new', codeFile); }
  }
  while (only === 'join' && !code) {
    if (fs.existsSync(codeFile)) code = fs.readFileSync(codeFile, 'utf8');
    else await new Promise((r) => setTimeout(r, 100));
  }
  const join = only === 'host' ? null : await openJoin(port, list, code, host);
  if (fault) {
    // The trace reaches the console only at the end: the page's link says
    // when the match is on.
    const look = setInterval(async () => {
      const up = await join.send('Runtime.evaluate', { expression: 'hollowdrawnRtc.linked()', returnByValue: true }).catch(() => null);
      if (!up || !up.result || up.result.value !== true || fault.due) return;
      clearInterval(look);
      fault.due = setTimeout(() => {
        join.err('web_online: fault ' + fault.expression);
        join.send('Runtime.evaluate', { expression: fault.expression }).catch(() => {});
      }, fault.seconds * 1000);
    }, 250);
  }
  await Promise.all((fault ? [pages[0]] : pages).map((p) => p.ended));
  clearTimeout(giveUp);
  for (const c of copies) {
    const [which, from, to] = c.split(':');
    await copyOut(pages.find((p) => p.name === which), from, to);
  }
  finish(0);
} catch (e) {
  console.error('web_online: ' + e.message);
  finish(1);
}
