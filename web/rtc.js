// The page's side of online play: the lobby's WebSocket at the page's own
// origin, and the match over an RTCPeerConnection's two data channels (the
// frames' inputs unordered with no retransmits, the rest reliable and in
// order). The offer and the answer go through the lobby whole, with their
// ICE candidates, as SIGNAL messages. The game polls the two queues.
var hollowdrawnRtc = (function () {
  const gatherMs = 5000;     // an offer or answer goes with what was gathered by then
  const goodbyeMs = 1000;    // the goodbye's bytes get this long to leave
  const query = new URLSearchParams(location.search);
  // STUN and TURN servers: ice=URL in the page's address, or an ICE message
  // from the lobby (a JSON list of RTCIceServer).
  let iceServers = query.getAll('ice').map((urls) => ({ urls }));
  const lobbyEvents = [], linkEvents = [];
  let socket = null, pc = null, reliable = null, inputs = null;
  let hosting = false, connected = false, gone = false, relayed = false, rttMs = 0, statsTimer = 0;
  // A match with a game: the lobby carries the link over its WebSocket
  // (binary frames: a channel byte, 0 reliable or 1 not, then the message).
  let bridged = false, pingSentMs = 0;
  // A host's watchers, which come through the lobby: their frames carry
  // their number (channel byte = channel + 2 * number).
  const watchers = new Set();

  function lobbyUrl() {
    return (location.protocol === 'https:' ? 'wss:' : 'ws:') + '//' + location.host + '/lobby';
  }

  // --- The lobby ---
  function meet(request) {
    leaveLobby();
    try {
      socket = new WebSocket(lobbyUrl(), 'hollowdrawn-lobby');
    } catch (e) {
      lobbyEvents.push({ kind: 'closed' });
      return;
    }
    const mine = socket;
    socket.binaryType = 'arraybuffer';
    socket.onopen = () => { lobbyEvents.push({ kind: 'opened' }); mine.send(request); };
    socket.onmessage = (m) => {
      if (typeof m.data === 'string') { heardLobby(m.data); return; }
      if (m.data.byteLength < 2) return;
      const peer = new Uint8Array(m.data, 0, 1)[0] >> 1;
      const mine = peer === 0 ? bridged && connected && !gone : watchers.has(peer);
      if (mine) linkEvents.push({ kind: 2, peer, bytes: new Uint8Array(m.data, 1) });
    };
    socket.onclose = () => {
      if (socket !== mine) return;
      socket = null;
      lobbyEvents.push({ kind: 'closed' });
      for (const peer of watchers) linkEvents.push({ kind: 3, peer, reason: 0 });
      watchers.clear();
      if (bridged) lost(0);
    };
  }
  function heardLobby(text) {
    const space = text.indexOf(' ');
    const verb = space < 0 ? text : text.slice(0, space), rest = space < 0 ? '' : text.slice(space + 1);
    if (verb === 'SIGNAL') signalled(rest);
    else if (verb === 'ICE') takeIceServers(rest);
    else if (verb === 'LINKED') bridgeLinked();
    else if (verb === 'GONE' && bridged) lost(Number(rest) >>> 0);
    else if (verb === 'PONG' && bridged) rttMs = Date.now() - pingSentMs + (Number(rest) >>> 0);
    else if (verb === 'WATCHER' || verb === 'UNWATCHED') watcher(verb === 'WATCHER', Number(rest));
    else {
      if (text === 'BRIDGE') bridged = true;
      lobbyEvents.push({ kind: 'text', text });
    }
  }
  function watcher(came, peer) {
    if (!(peer >= 1 && peer <= 127) || watchers.has(peer) === came) return;
    if (came) watchers.add(peer); else watchers.delete(peer);
    linkEvents.push({ kind: came ? 1 : 3, peer, reason: 0 });
  }
  function bridgeLinked() {
    if (!bridged || connected || gone) return;
    connected = true;
    linkEvents.push({ kind: 1 });
    const ping = () => {
      if (!socket || socket.readyState !== 1) return;
      pingSentMs = Date.now();
      socket.send('PING');
    };
    ping();
    statsTimer = setInterval(ping, 1000);
  }
  function takeIceServers(json) {
    try {
      const list = JSON.parse(json);
      if (Array.isArray(list)) iceServers = list;
    } catch (e) {}
  }
  function leaveLobby() {
    if (!socket || (bridged && !gone)) return;  // a bridged link is the socket itself
    const s = socket;
    socket = null;
    try { if (s.readyState === 1) s.send('LEAVE'); s.close(); } catch (e) {}
  }
  function sendSignal(d) {
    if (socket && socket.readyState === 1) socket.send('SIGNAL ' + JSON.stringify({ type: d.type, sdp: d.sdp }));
  }

  // --- The link ---
  function reset(asHost) {
    shut();
    hosting = asHost;
    connected = gone = relayed = false;
    rttMs = 0;
    linkEvents.length = 0;
    watchers.clear();
  }
  function newPeer() {
    pc = new RTCPeerConnection({ iceServers });
    const mine = pc;
    pc.onconnectionstatechange = () => {
      if (pc === mine && (mine.connectionState === 'failed' || mine.connectionState === 'closed')) lost(0);
    };
    // Both sides make the same two channels, so neither waits for the other's.
    reliable = wire(pc.createDataChannel('reliable', { ordered: true, negotiated: true, id: 0 }));
    inputs = wire(pc.createDataChannel('inputs', { ordered: false, maxRetransmits: 0, negotiated: true, id: 1 }));
  }
  function wire(channel) {
    channel.binaryType = 'arraybuffer';
    channel.onopen = opened;
    channel.onclose = () => lost(0);
    channel.onmessage = (m) => heard(channel === reliable, m.data);
    return channel;
  }
  function opened() {
    if (connected || gone || reliable.readyState !== 'open' || inputs.readyState !== 'open') return;
    connected = true;
    // The game reads the path when it hears of the link: the stats first.
    const mine = pc;
    measure().finally(() => {
      if (pc !== mine || gone) return;
      linkEvents.push({ kind: 1 });
      statsTimer = setInterval(measure, 1000);
    });
  }
  function heard(onReliable, data) {
    if (gone) return;
    if (typeof data === 'string') {
      // The one text a channel carries: the goodbye, with its reason.
      const bye = /^bye (\d{1,9})$/.exec(data);
      if (onReliable && bye) lost(Number(bye[1]));
      else linkEvents.push({ kind: 4 });
      return;
    }
    linkEvents.push({ kind: 2, bytes: new Uint8Array(data) });
  }
  function lost(reason) {
    if (gone) return;
    gone = true;
    linkEvents.push({ kind: 3, reason });
    shut();
  }
  function shut() {
    clearInterval(statsTimer);
    if (pc) try { pc.close(); } catch (e) {}
    pc = reliable = inputs = null;
    if (bridged) {
      bridged = false;
      leaveLobby();
    }
  }
  function gathered(peer) {
    return new Promise((resolve) => {
      if (peer.iceGatheringState === 'complete') { resolve(); return; }
      const late = setTimeout(resolve, gatherMs);
      peer.addEventListener('icegatheringstatechange', () => {
        if (peer.iceGatheringState === 'complete') { clearTimeout(late); resolve(); }
      });
    });
  }
  async function offer() {
    if (bridged) return;  // the lobby connects to the game
    newPeer();
    const mine = pc;
    try {
      await mine.setLocalDescription(await mine.createOffer());
      await gathered(mine);
      if (pc === mine) sendSignal(mine.localDescription);
    } catch (e) { lost(0); }
  }
  // What the other page sent through the lobby: an offer to a host, an
  // answer to a joiner; anything else is dropped.
  async function signalled(blob) {
    let d = null;
    try { d = JSON.parse(blob); } catch (e) { return; }
    if (!d || typeof d.sdp !== 'string' || gone) return;
    try {
      if (d.type === 'offer' && hosting && !pc) {
        newPeer();
        const mine = pc;
        await mine.setRemoteDescription({ type: 'offer', sdp: d.sdp });
        await mine.setLocalDescription(await mine.createAnswer());
        await gathered(mine);
        if (pc === mine) sendSignal(mine.localDescription);
      } else if (d.type === 'answer' && !hosting && pc && pc.signalingState === 'have-local-offer') {
        await pc.setRemoteDescription({ type: 'answer', sdp: d.sdp });
      }
    } catch (e) { lost(0); }
  }
  // The round trip, and whether the selected candidate pair has a TURN
  // relay at either end.
  async function measure() {
    if (!pc) return;
    try {
      const report = await pc.getStats();
      report.forEach((s) => {
        if (s.type === 'candidate-pair' && s.nominated && s.currentRoundTripTime !== undefined)
          rttMs = Math.round(s.currentRoundTripTime * 1000);
        const pair = s.type === 'transport' && report.get(s.selectedCandidatePairId);
        if (pair)
          relayed = [pair.localCandidateId, pair.remoteCandidateId].some((id) => {
            const c = report.get(id);
            return c !== undefined && c.candidateType === 'relay';
          });
      });
    } catch (e) {}
  }
  function send(bytes, onReliable, peer = 0) {
    if (bridged || peer !== 0) {
      const up = peer === 0 ? connected && !gone : watchers.has(peer);
      if (!up || !socket || socket.readyState !== 1) return;
      const frame = new Uint8Array(bytes.length + 1);
      frame[0] = (onReliable ? 0 : 1) + 2 * peer;
      frame.set(bytes, 1);
      try { socket.send(frame); } catch (e) {}
      return;
    }
    const channel = onReliable ? reliable : inputs;
    if (!channel || channel.readyState !== 'open') return;
    try { channel.send(bytes); } catch (e) {}
  }
  // Says goodbye on the reliable channel, then closes once it has left.
  function close(reason, peer = 0) {
    if (peer !== 0) {
      if (watchers.delete(peer) && socket && socket.readyState === 1) socket.send('CLOSE ' + reason + ' ' + peer);
      return;
    }
    if (bridged && !gone) {
      gone = true;
      // The lobby says goodbye to the game once what went before has arrived.
      try { if (socket && socket.readyState === 1) socket.send('CLOSE ' + reason); } catch (e) {}
      setTimeout(shut, goodbyeMs);
      return;
    }
    if (!pc || gone) return;
    gone = true;
    const channel = reliable;
    try { if (channel.readyState === 'open') channel.send('bye ' + reason); } catch (e) {}
    const since = Date.now();
    const wait = setInterval(() => {
      if (channel.bufferedAmount > 0 && Date.now() - since < goodbyeMs) return;
      clearInterval(wait);
      setTimeout(shut, 200);
    }, 20);
  }

  // Whether this page came from a lobby: its WebSocket answers at /lobby.
  let lobbyServed = false;
  function probe() {
    try {
      const s = new WebSocket(lobbyUrl(), 'hollowdrawn-lobby');
      s.onopen = () => { lobbyServed = true; s.close(); };
    } catch (e) {}
  }
  if (location.protocol === 'http:' || location.protocol === 'https:') probe();

  return {
    meet, leaveLobby, reset, offer, send, close,
    lobbyEvent: () => lobbyEvents.shift(),
    linkEvent: () => linkEvents.shift(),
    rtt: () => rttMs,
    relayed: () => relayed,
    linked: () => connected && !gone,
    served: () => lobbyServed,
  };
})();
