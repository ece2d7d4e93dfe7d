// The page's side of the game: its switches from the address, the files they
// name fetched beside the page, settings and replays kept in IndexedDB, the
// game's stdout and stderr in the console one message a line (stderr shown on
// the page too), the sound gate, full screen, replays in and out as files, and
// links that join a room.
var hollowdrawn = (function () {
  const home = '/home/web';  // IndexedDB: settings and kept replays
  const gameDir = '/game';   // the asset pack: the game's working folder
  const replaysDir = home + '/.local/share/hollowdrawn/replays';
  const openedDir = home + '/opened';
  const query = new URLSearchParams(location.search);
  const switches = query.getAll('arg');
  const link = joinLink(query.get('join'));
  const args = link.code ? switches.concat(['--join', link.code]) : switches;
  const headless = args.includes('--headless');

  function element(id) { return document.getElementById(id); }

  // ?join=CODE joins that room at once, as --join CODE after the arg=
  // switches would (so it wins over an arg= --join). A value that is no room
  // code is told, and the page goes on without it.
  function joinLink(value) {
    if (value === null) return {};
    const code = value.trim().toUpperCase();
    if (/^[2-9A-HJ-NP-Z]{6}$/.test(code)) return { code };
    const shown = value.length > 40 ? value.slice(0, 40) + '…' : value;
    return { problem: `hollowdrawn: this link's room code '${shown}' is not six of 23456789ABCDEFGHJKLMNPQRSTUVWXYZ` };
  }

  function notice(text) {
    const box = element('notice');
    if (!box) return;
    box.textContent = text;
    box.hidden = false;
  }

  // Files the switches read come from the page's own folder, unless they are
  // already in the page's storage (a replay opened from a file).
  const readSwitches = ['--input', '--replay'];
  async function fetchNamedFiles() {
    for (let i = 0; i + 1 < args.length; ++i) {
      if (!readSwitches.includes(args[i])) continue;
      const name = args[i + 1];
      const path = name.startsWith('/') ? name : gameDir + '/' + name;
      if (FS.analyzePath(path).exists) continue;
      try {
        const answer = await fetch(name, { cache: 'no-store' });
        if (!answer.ok) continue;  // the game says the file is missing
        const bytes = new Uint8Array(await answer.arrayBuffer());
        FS.mkdirTree(path.substring(0, path.lastIndexOf('/')) || '/');
        FS.writeFile(path, bytes);
      } catch (e) {
        console.warn('hollowdrawn: could not fetch ' + name + ': ' + e);
      }
    }
  }

  function syncFromStorage() {
    return new Promise((resolve) => {
      FS.mkdirTree(home);
      FS.mount(IDBFS, {}, home);
      FS.syncfs(true, (error) => {
        if (error) console.warn('hollowdrawn: storage: ' + error);
        resolve();
      });
    });
  }

  // The game rewrites its settings (a new file renamed over the old) and
  // saves each match: whatever it writes, moves or deletes in the page's
  // storage is copied into IndexedDB a moment later, one copy at a time.
  let syncing = false, again = false, timer = 0;
  function saveNow() {
    clearTimeout(timer);
    timer = 0;
    if (syncing) { again = true; return; }
    syncing = true;
    FS.syncfs(false, (error) => {
      if (error) console.warn('hollowdrawn: storage: ' + error);
      syncing = false;
      if (again) { again = false; saveNow(); }
    });
  }
  function changed(path) {
    if (!path || !path.startsWith(home + '/') || timer) return;
    timer = setTimeout(saveNow, 100);
  }
  function keepStorage() {
    if (headless) return;
    const watch = (name, pathOf) => {
      const call = FS[name];
      FS[name] = function (...a) {
        const answer = call.apply(this, a);
        changed(pathOf(a));
        return answer;
      };
    };
    watch('write', (a) => a[0] && a[0].path);
    watch('rename', (a) => a[1]);
    watch('unlink', (a) => a[0]);
    addEventListener('pagehide', saveNow);
  }

  function gameArgs() {
    // The page's canvas is its window; full screen is the page's.
    return headless || args.includes('-window') ? args.slice() : ['-window'].concat(args);
  }

  async function start() {
    await syncFromStorage();
    await fetchNamedFiles();
    FS.chdir(gameDir);
    keepStorage();
    const box = element('loading');
    if (box) box.hidden = true;
    // main() returns at its first wait, and again, for good, when the game
    // ends: Asyncify hands that last return to these handlers.
    Asyncify.asyncPromiseHandlers = { resolve: ended, reject: () => {} };
    const code = Module.callMain(gameArgs());
    if (!Asyncify.currData) {  // it ended without waiting once
      Asyncify.asyncPromiseHandlers = null;
      ended(code);
    }
  }

  // --- Sound: browsers allow none before the first key or click ---
  function soundGate() {
    const gate = element('sound-gate');
    if (!gate || headless) return;
    gate.hidden = false;
    const open = () => {
      gate.hidden = true;
      removeEventListener('keydown', open, true);
      removeEventListener('pointerdown', open, true);
    };
    addEventListener('keydown', open, true);
    addEventListener('pointerdown', open, true);
  }

  // --- Full screen: Alt+Enter or the button, inside the event's handler ---
  function toggleFullScreen() {
    if (document.fullscreenElement) document.exitFullscreen();
    else element('stage').requestFullscreen().catch(() => {});
  }
  function fullScreenKeys() {
    addEventListener('keydown', (event) => {
      if (event.altKey && event.key === 'Enter') toggleFullScreen();
    }, true);
    const button = element('full-screen');
    if (button) button.addEventListener('click', toggleFullScreen);
  }

  // --- Replays as files ---
  function keptReplays() {
    if (!FS.analyzePath(replaysDir).exists) return [];
    return FS.readdir(replaysDir).filter((n) => n !== '.' && n !== '..').sort().reverse();
  }
  function download(name) {
    const bytes = FS.readFile(replaysDir + '/' + name);
    const link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
    link.download = name;
    link.click();
    setTimeout(() => URL.revokeObjectURL(link.href), 1000);
  }
  function listReplays() {
    const list = element('replay-list');
    list.textContent = '';
    const names = keptReplays();
    if (!names.length) list.textContent = 'No match kept yet: play one first.';
    for (const name of names) {
      const button = document.createElement('button');
      button.textContent = name;
      button.addEventListener('click', () => download(name));
      list.appendChild(button);
    }
  }
  // An opened file is kept in the page's storage and played by starting the
  // page again with --replay, so a damaged file gets the game's own answer.
  async function openReplay(file) {
    const bytes = new Uint8Array(await file.arrayBuffer());
    const name = file.name.replace(/[^A-Za-z0-9._-]/g, '_') || 'replay';
    FS.mkdirTree(openedDir);
    FS.writeFile(openedDir + '/' + name, bytes);
    FS.syncfs(false, () => {
      location.search = '?arg=--replay&arg=' + encodeURIComponent(openedDir + '/' + name);
    });
  }
  function replayFiles() {
    const picker = element('replay-file');
    if (picker) picker.addEventListener('change', () => { if (picker.files[0]) openReplay(picker.files[0]); });
    const show = element('show-replays');
    if (show) show.addEventListener('click', () => {
      const panel = element('replays');
      panel.hidden = !panel.hidden;
      if (!panel.hidden) listReplays();
    });
    addEventListener('dragover', (event) => event.preventDefault());
    addEventListener('drop', (event) => {
      event.preventDefault();
      const file = event.dataTransfer.files[0];
      if (file) openReplay(file);
    });
  }

  // --- The link that joins this host's room, to copy (empty: none) ---
  // It sits under the canvas, which gives up its height (--strip) meanwhile.
  function offerJoinLink(code) {
    const box = element('join-link'), stage = element('stage');
    if (!box) return;
    box.hidden = !code;
    if (!code) {
      stage.style.removeProperty('--strip');
      return;
    }
    const text = element('join-link-text');
    text.value = location.origin + location.pathname + '?join=' + code;
    text.size = text.value.length;
    element('join-link-copied').hidden = true;
    stage.style.setProperty('--strip', box.offsetHeight + 'px');
  }
  function copyJoinLink() {
    const text = element('join-link-text');
    const copied = () => { element('join-link-copied').hidden = false; };
    // Without the clipboard (a page not served over HTTPS or from
    // localhost, or a refusal) the text is selected for the player to copy.
    const select = () => { text.focus(); text.select(); };
    if (navigator.clipboard && navigator.clipboard.writeText) {
      navigator.clipboard.writeText(text.value).then(copied, select);
    } else {
      select();
    }
  }
  function joinLinkBox() {
    const button = element('copy-join-link');
    if (button) button.addEventListener('click', copyJoinLink);
    if (link.problem) {
      console.error(link.problem);
      notice(link.problem);
    }
  }

  // The game has ended. A page has nothing to quit to: a plain page (or a
  // replay opened in it, or one a join link opened) that ended well starts
  // again at the title; a page with switches stays as it is, its lines in
  // the console.
  function ended(status) {
    const opened = args.length === 2 && args[0] === '--replay' && args[1].startsWith(openedDir + '/');
    if (status === 0 && (switches.length === 0 || opened)) {
      location.replace(location.pathname);
      return;
    }
    if (!headless && status === 0) notice('The game has ended: reload the page to play again.');
  }

  function wirePage() {
    soundGate();
    fullScreenKeys();
    replayFiles();
    joinLinkBox();
  }

  // The C library reads its environment as the runtime starts, before
  // onRuntimeInitialized: HOME goes in first.
  function setHome() { ENV.HOME = home; }

  return { start, setHome, wirePage, notice, ended, offerJoinLink, headless };
})();

Module.canvas = document.getElementById('canvas');
Module.print = (line) => console.log(line);
Module.printErr = (line) => {
  console.error(line);
  // The room code is on the canvas and in the link box already; a notice over it would hide its caption.
  if (!/^hollowdrawn: room code /.test(line)) hollowdrawn.notice(line);
};
Module.preRun = Module.preRun || [];
Module.preRun.push(hollowdrawn.setHome);
Module.onRuntimeInitialized = () => hollowdrawn.start();
hollowdrawn.wirePage();
