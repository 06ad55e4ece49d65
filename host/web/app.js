// The console's page: replays each top-level window's display lists on a canvas, lays the
// accessible tree over it as transparent elements, and forwards keyboard, pointer and size.
'use strict';

const host = {
  seq: 0,
  windows: new Map(),
  socket: null,
  // Every text the canvases show now, for tests and search.
  texts() {
    const out = [];
    const walk = (ops) => {
      for (const op of ops) {
        if (op.k === 7) out.push(op.tx);
        if (op.n) walk(op.n);
      }
    };
    for (const w of this.windows.values()) for (const ops of w.ops.values()) walk(ops);
    return out;
  },
};
window.__host = host;

const screenElement = document.getElementById('screen');
const statusElement = document.getElementById('status');
// Holds the page's keyboard focus: text that comes without a key of its own (an input method,
// paste, characters the layout lacks) arrives here as input and goes on as VK_PACKET keys.
const keysElement = document.getElementById('keys');
const kPacketKey = 0xe7;
const kInvalid = 0xffffffff;

function css(c) {
  if (c === undefined || c === null || c >>> 0 === kInvalid) return null;
  return `rgb(${c & 255},${(c >>> 8) & 255},${(c >>> 16) & 255})`;
}

// The pixel cell height of a font to the em size of the face (ascender + descender units).
function emOf(height) { return Math.max(1, Math.round((height * 2048) / 2384)); }

const images = new WeakMap();
function imageOf(px) {
  let canvas = images.get(px);
  if (canvas) return canvas;
  canvas = document.createElement('canvas');
  canvas.width = px.w;
  canvas.height = px.h;
  const bytes = Uint8ClampedArray.from(atob(px.d), (ch) => ch.charCodeAt(0));
  canvas.getContext('2d').putImageData(new ImageData(bytes, px.w, px.h), 0, 0);
  images.set(px, canvas);
  return canvas;
}

function raised(ctx, l, t, r, b, sunken) {
  const light = sunken ? '#808080' : '#ffffff';
  const dark = sunken ? '#ffffff' : '#404040';
  ctx.fillStyle = light;
  ctx.fillRect(l, t, r - l, 1);
  ctx.fillRect(l, t, 1, b - t);
  ctx.fillStyle = dark;
  ctx.fillRect(l, b - 1, r - l, 1);
  ctx.fillRect(r - 1, t, 1, b - t);
}

function frameControl(ctx, op) {
  const [l, t, r, b] = op.r;
  const state = op.fl;
  const checked = (state & 0x400) !== 0;
  const pushed = (state & 0x200) !== 0;
  if (op.ty === 4 && (state & 0xff) === 0x04) {  // radio
    ctx.beginPath();
    ctx.arc((l + r) / 2, (t + b) / 2, Math.min(r - l, b - t) / 2 - 0.5, 0, 2 * Math.PI);
    ctx.fillStyle = '#fff';
    ctx.fill();
    ctx.strokeStyle = '#808080';
    ctx.stroke();
    if (checked) {
      ctx.beginPath();
      ctx.arc((l + r) / 2, (t + b) / 2, 2, 0, 2 * Math.PI);
      ctx.fillStyle = '#000';
      ctx.fill();
    }
    return;
  }
  if (op.ty === 4 && (state & 0xff) === 0x00) {  // check box
    ctx.fillStyle = '#fff';
    ctx.fillRect(l, t, r - l, b - t);
    raised(ctx, l, t, r, b, true);
    if (checked) {
      ctx.strokeStyle = '#000';
      ctx.lineWidth = 2;
      ctx.beginPath();
      ctx.moveTo(l + 3, (t + b) / 2);
      ctx.lineTo(l + (r - l) / 2 - 1, b - 4);
      ctx.lineTo(r - 3, t + 3);
      ctx.stroke();
    }
    return;
  }
  ctx.fillStyle = '#d4d0c8';
  ctx.fillRect(l, t, r - l, b - t);
  raised(ctx, l, t, r, b, pushed || checked);
}

function drawOps(ctx, ops) {
  for (const op of ops) {
    ctx.save();
    const [cl, ct, cr, cb] = op.c;
    ctx.beginPath();
    ctx.rect(cl, ct, cr - cl, cb - ct);
    ctx.clip();
    const [l, t, r, b] = op.r;
    switch (op.k) {
      case 0: {  // line
        const pen = css(op.pen);
        if (pen) {
          ctx.strokeStyle = pen;
          ctx.lineWidth = Math.max(1, op.pw);
          ctx.beginPath();
          ctx.moveTo(op.p[0] + 0.5, op.p[1] + 0.5);
          ctx.lineTo(op.p[2] + 0.5, op.p[3] + 0.5);
          ctx.stroke();
        }
        break;
      }
      case 1:
      case 2: {  // rectangle, ellipse
        const brush = css(op.br);
        const pen = css(op.pen);
        ctx.beginPath();
        if (op.k === 1) ctx.rect(l + 0.5, t + 0.5, r - l - 1, b - t - 1);
        else ctx.ellipse((l + r) / 2, (t + b) / 2, (r - l) / 2, (b - t) / 2, 0, 0, 2 * Math.PI);
        if (brush) { ctx.fillStyle = brush; ctx.fill(); }
        if (pen) { ctx.strokeStyle = pen; ctx.lineWidth = Math.max(1, op.pw); ctx.stroke(); }
        break;
      }
      case 3: {  // fill
        const brush = css(op.br);
        if (brush) { ctx.fillStyle = brush; ctx.fillRect(l, t, r - l, b - t); }
        break;
      }
      case 4: {  // frame
        const brush = css(op.br);
        if (brush) { ctx.strokeStyle = brush; ctx.lineWidth = 1; ctx.strokeRect(l + 0.5, t + 0.5, r - l - 1, b - t - 1); }
        break;
      }
      case 5:  // focus rectangle
        ctx.strokeStyle = '#000';
        ctx.setLineDash([1, 1]);
        ctx.strokeRect(l + 0.5, t + 0.5, r - l - 1, b - t - 1);
        break;
      case 6: {  // gradient
        const vertical = (op.fl & 1) !== 0;
        const g = vertical ? ctx.createLinearGradient(0, t, 0, b) : ctx.createLinearGradient(l, 0, r, 0);
        g.addColorStop(0, css(op.cl[0]) || '#000');
        g.addColorStop(1, css(op.cl[1]) || '#000');
        ctx.fillStyle = g;
        ctx.fillRect(l, t, r - l, b - t);
        break;
      }
      case 7: {  // text: each glyph at its own position
        const [height, weight, italic, underline, strike] = op.f;
        const back = css(op.bc);
        if (back) { ctx.fillStyle = back; ctx.fillRect(l, t, r - l, b - t); }
        ctx.font = `${italic ? 'italic ' : ''}${weight >= 600 ? 'bold ' : ''}${emOf(height)}px HostFace`;
        ctx.fillStyle = css(op.tc) || '#000';
        ctx.textBaseline = 'alphabetic';
        const chars = Array.from(op.tx);
        for (let i = 0; i < chars.length && i < op.gx.length; ++i) ctx.fillText(chars[i], op.gx[i], op.bl);
        if ((underline || strike) && chars.length > 0) {
          const end = op.gx.length > 0 ? Math.max(r, op.gx[op.gx.length - 1]) : r;
          const y = underline ? op.bl + 1 : op.bl - Math.round(emOf(height) / 3);
          ctx.fillRect(op.gx[0], y, end - op.gx[0], 1);
        }
        break;
      }
      case 8: {  // image
        if (op.px) {
          ctx.globalAlpha = op.a / 255;
          const [sl, st, sr, sb] = op.src;
          ctx.drawImage(imageOf(op.px), sl, st, sr - sl, sb - st, l, t, r - l, b - t);
        }
        break;
      }
      case 9: {  // blit of nested operations
        if (op.n) {
          const [sl, st, sr, sb] = op.src;
          ctx.beginPath();
          ctx.rect(l, t, r - l, b - t);
          ctx.clip();
          ctx.translate(l, t);
          if (sr - sl > 0 && sb - st > 0) ctx.scale((r - l) / (sr - sl), (b - t) / (sb - st));
          ctx.translate(-sl, -st);
          drawOps(ctx, op.n);
        }
        break;
      }
      case 10:
        frameControl(ctx, op);
        break;
      case 11: {  // edge
        const outer = (op.ty & 0x3) !== 0 ? (op.ty & 0x1) !== 0 : null;  // raised outer
        raised(ctx, l, t, r, b, outer === false);
        if ((op.ty & 0xc) !== 0) raised(ctx, l + 1, t + 1, r - 1, b - 1, (op.ty & 0x8) !== 0);
        break;
      }
      default:
        break;
    }
    ctx.restore();
  }
}

// The non-client parts of a child window: its border or sunken edge and its scroll bars.
function drawFrame(ctx, layer) {
  const frame = layer.frame;
  if (!frame) return;
  const [l, t, r, b] = frame.r;
  if (frame.edge === 1) {
    ctx.strokeStyle = '#7a7a7a';
    ctx.lineWidth = 1;
    ctx.strokeRect(l + 0.5, t + 0.5, r - l - 1, b - t - 1);
  } else if (frame.edge === 2) {
    raised(ctx, l, t, r, b, true);
    ctx.fillStyle = '#404040';
    ctx.fillRect(l + 1, t + 1, r - l - 2, 1);
    ctx.fillRect(l + 1, t + 1, 1, b - t - 2);
  }
  const bar = (info, vertical) => {
    const [min, max, page, pos] = info;
    const x0 = vertical ? layer.x + layer.w : layer.x;
    const y0 = vertical ? layer.y : layer.y + layer.h;
    const width = vertical ? 16 : layer.w;
    const height = vertical ? layer.h : 16;
    ctx.fillStyle = '#e8e8e8';
    ctx.fillRect(x0, y0, width, height);
    const length = vertical ? height : width;
    const arrow = Math.min(16, Math.floor(length / 2));
    ctx.fillStyle = '#d4d0c8';
    if (vertical) {
      ctx.fillRect(x0, y0, width, arrow);
      raised(ctx, x0, y0, x0 + width, y0 + arrow, false);
      ctx.fillRect(x0, y0 + height - arrow, width, arrow);
      raised(ctx, x0, y0 + height - arrow, x0 + width, y0 + height, false);
    } else {
      ctx.fillRect(x0, y0, arrow, height);
      raised(ctx, x0, y0, x0 + arrow, y0 + height, false);
      ctx.fillRect(x0 + width - arrow, y0, arrow, height);
      raised(ctx, x0 + width - arrow, y0, x0 + width, y0 + height, false);
    }
    const range = max - min + 1;
    const track = length - 2 * arrow;
    if (range <= 0 || page <= 0 || page >= range || track <= 8) return;
    const thumb = Math.max(8, Math.round((track * page) / range));
    const start = arrow + Math.round(((track - thumb) * (pos - min)) / Math.max(1, range - page));
    ctx.fillStyle = '#d4d0c8';
    if (vertical) {
      ctx.fillRect(x0, y0 + start, width, thumb);
      raised(ctx, x0, y0 + start, x0 + width, y0 + start + thumb, false);
    } else {
      ctx.fillRect(x0 + start, y0, thumb, height);
      raised(ctx, x0 + start, y0, x0 + start + thumb, y0 + height, false);
    }
  };
  if (frame.vs) bar(frame.vs, true);
  if (frame.hs) bar(frame.hs, false);
}

function drawWindow(w) {
  const ctx = w.canvas.getContext('2d');
  ctx.setTransform(1, 0, 0, 1, 0, 0);
  // A window shows the face colour where none of its windows drew, never the page behind it.
  ctx.fillStyle = '#f0f0f0';
  ctx.fillRect(0, 0, w.canvas.width, w.canvas.height);
  if (w.caption && w.layers.length > 0) {
    const client = w.layers[0];
    ctx.fillStyle = '#d4d0c8';
    ctx.fillRect(0, 0, w.width, w.height);
    raised(ctx, 0, 0, w.width, w.height, false);
    const g = ctx.createLinearGradient(0, 0, w.width, 0);
    g.addColorStop(0, '#0a246a');
    g.addColorStop(1, '#a6caf0');
    ctx.fillStyle = g;
    ctx.fillRect(client.x, 2, client.w, Math.max(0, client.y - 3));
    ctx.font = 'bold 12px HostFace';
    ctx.fillStyle = '#fff';
    ctx.textBaseline = 'middle';
    ctx.fillText(w.title, client.x + 4, 2 + (client.y - 3) / 2);
  }
  for (const layer of w.layers) {
    drawFrame(ctx, layer);
    const ops = w.ops.get(layer.id);
    if (!ops) continue;
    ctx.save();
    ctx.translate(layer.x, layer.y);
    ctx.beginPath();
    ctx.rect(0, 0, layer.w, layer.h);
    ctx.clip();
    drawOps(ctx, ops);
    ctx.restore();
  }
}

function buildTree(node, parentRect, focus) {
  const el = document.createElement('div');
  el.className = 'a11y';
  el.dataset.hwnd = String(node.id);
  const [l, t, r, b] = node.r;
  el.style.left = `${l - parentRect[0]}px`;
  el.style.top = `${t - parentRect[1]}px`;
  el.style.width = `${Math.max(0, r - l)}px`;
  el.style.height = `${Math.max(0, b - t)}px`;
  const states = node.s || [];
  if (node.role === 'text') {
    el.textContent = node.name;
  } else if (node.role !== 'group' || node.name) {
    el.setAttribute('role', node.role);
    if (node.name) el.setAttribute('aria-label', node.name);
  }
  if (node.role === 'textbox' && node.value !== undefined) el.dataset.value = node.value;
  if (states.includes('disabled')) el.setAttribute('aria-disabled', 'true');
  if (node.role === 'checkbox' || node.role === 'radio' || states.includes('checkable')) el.setAttribute('aria-checked', String(states.includes('checked')));
  if (node.role === 'listitem' || node.role === 'treeitem' || node.role === 'tab' || node.role === 'option') el.setAttribute('aria-selected', String(states.includes('selected')));
  if (node.role === 'treeitem') {
    el.setAttribute('aria-level', String(node.level));
    if (states.includes('expanded') || states.includes('collapsed')) el.setAttribute('aria-expanded', String(states.includes('expanded')));
  }
  if (node.rows !== undefined) el.dataset.rows = String(node.rows);
  if (node.id !== 0 && node.id === focus) el.dataset.focused = 'true';
  for (const child of node.children || []) el.appendChild(buildTree(child, node.r, focus));
  return el;
}

function updateWindow(m) {
  let w = host.windows.get(m.win);
  if (!w) {
    const el = document.createElement('div');
    el.className = 'window';
    el.dataset.window = String(m.win);
    const canvas = document.createElement('canvas');
    const overlay = document.createElement('div');
    overlay.className = 'overlay';
    const caret = document.createElement('div');
    caret.className = 'caret';
    caret.hidden = true;
    el.append(canvas, overlay, caret);
    screenElement.appendChild(el);
    w = { el, canvas, overlay, caret, ops: new Map(), layers: [], tree: null };
    host.windows.set(m.win, w);
    listen(w);
  }
  const [left, top, width, height] = m.rect;
  Object.assign(w, { left, top, width, height, caption: m.caption, title: m.title, focus: m.focus });
  w.el.style.left = `${left}px`;
  w.el.style.top = `${top}px`;
  w.el.style.width = `${width}px`;
  w.el.style.height = `${height}px`;
  w.el.style.zIndex = String(1000 - m.z);
  w.el.style.cursor = m.cursor || 'default';
  if (w.canvas.width !== width) w.canvas.width = width;
  if (w.canvas.height !== height) w.canvas.height = height;
  const keep = new Set();
  w.layers = m.layers.map((layer) => {
    if (layer.ops) w.ops.set(layer.id, layer.ops);
    keep.add(layer.id);
    return layer;
  });
  for (const id of w.ops.keys()) if (!keep.has(id)) w.ops.delete(id);
  if (Array.isArray(m.caret)) {
    const [x, y, h] = m.caret;
    w.caret.style.left = `${x}px`;
    w.caret.style.top = `${y}px`;
    w.caret.style.height = `${h}px`;
    w.caret.hidden = false;
  } else {
    w.caret.hidden = true;
  }
  if (m.tree) w.tree = m.tree;
  if (w.tree) {
    const rebuilt = buildTree(w.tree, [0, 0], w.focus);
    rebuilt.style.left = '0px';
    rebuilt.style.top = '0px';
    w.overlay.replaceChildren(rebuilt);
  }
  drawWindow(w);
}

function send(record) {
  if (host.socket && host.socket.readyState === WebSocket.OPEN) host.socket.send(JSON.stringify(record));
}

function screenPoint(w, event) {
  const box = w.el.getBoundingClientRect();
  return { x: Math.round(event.clientX - box.left + w.left), y: Math.round(event.clientY - box.top + w.top) };
}

function listen(w) {
  w.el.addEventListener('pointermove', (e) => send({ t: 'pointer', a: 'move', ...screenPoint(w, e) }));
  w.el.addEventListener('pointerdown', (e) => {
    e.preventDefault();
    keysElement.focus();
    w.el.setPointerCapture(e.pointerId);
    send({ t: 'pointer', a: 'down', b: Math.min(2, Math.max(0, e.button)), ...screenPoint(w, e) });
  });
  w.el.addEventListener('pointerup', (e) => {
    e.preventDefault();
    send({ t: 'pointer', a: 'up', b: Math.min(2, Math.max(0, e.button)), ...screenPoint(w, e) });
  });
  w.el.addEventListener('wheel', (e) => {
    e.preventDefault();
    const steps = Math.max(-20, Math.min(20, Math.round(e.deltaY / 100) || Math.sign(e.deltaY)));
    send({ t: 'pointer', a: 'wheel', d: steps, ...screenPoint(w, e) });
  }, { passive: false });
  w.el.addEventListener('contextmenu', (e) => e.preventDefault());
}

const kNamedKeys = {
  Enter: 13, NumpadEnter: 13, Tab: 9, Escape: 27, Backspace: 8, Space: 32, ArrowLeft: 37,
  ArrowUp: 38, ArrowRight: 39, ArrowDown: 40, Home: 36, End: 35, PageUp: 33, PageDown: 34,
  Insert: 45, Delete: 46, ShiftLeft: 16, ShiftRight: 16, ControlLeft: 17, ControlRight: 17,
  AltLeft: 18, AltRight: 18, ContextMenu: 93, Minus: 189, Equal: 187, BracketLeft: 219,
  BracketRight: 221, Semicolon: 186, Quote: 222, Comma: 188, Period: 190, Slash: 191,
  Backslash: 220, Backquote: 192, NumpadAdd: 107, NumpadSubtract: 109, NumpadMultiply: 106,
  NumpadDivide: 111, NumpadDecimal: 110,
};
const kControlChars = { Enter: '\r', NumpadEnter: '\r', Tab: '\t', Escape: '\x1b', Backspace: '\b' };

function virtualKey(e) {
  const code = e.code || '';
  let m = /^Key([A-Z])$/.exec(code);
  if (m) return m[1].charCodeAt(0);
  m = /^Digit([0-9])$/.exec(code);
  if (m) return 48 + Number(m[1]);
  m = /^Numpad([0-9])$/.exec(code);
  if (m) return 96 + Number(m[1]);
  m = /^F([0-9]{1,2})$/.exec(code);
  if (m && Number(m[1]) >= 1 && Number(m[1]) <= 24) return 111 + Number(m[1]);
  if (kNamedKeys[code]) return kNamedKeys[code];
  if (kNamedKeys[e.key]) return kNamedKeys[e.key];
  const chars = Array.from(e.key || '');
  if (chars.length === 1 && /^[a-z0-9]$/i.test(chars[0])) return chars[0].toUpperCase().charCodeAt(0);
  return 0;
}

function keyRecord(e, down) {
  const vk = virtualKey(e);
  if (vk === 0) return null;
  const record = { t: 'key', vk, down, mods: (e.shiftKey ? 1 : 0) | (e.ctrlKey ? 2 : 0) | (e.altKey ? 4 : 0) | (e.metaKey ? 8 : 0) };
  if (/^[A-Za-z0-9]{1,32}$/.test(e.code || '')) record.code = e.code;
  const chars = Array.from(e.key || '');
  if (kControlChars[e.code] || kControlChars[e.key]) {
    record.ch = kControlChars[e.code] || kControlChars[e.key];
  } else if (chars.length === 1 && chars[0].codePointAt(0) <= 0xffff) {
    if (e.ctrlKey && !e.altKey && vk >= 65 && vk <= 90) record.ch = String.fromCharCode(vk - 64);
    else if (!e.ctrlKey || e.altKey) record.ch = chars[0];
  }
  return record;
}

document.addEventListener('keydown', (e) => {
  const record = keyRecord(e, true);
  if (!record) return;
  e.preventDefault();
  send(record);
});
document.addEventListener('keyup', (e) => {
  const record = keyRecord(e, false);
  if (!record) return;
  e.preventDefault();
  send(record);
});

keysElement.addEventListener('input', () => {
  const text = keysElement.value;
  keysElement.value = '';
  for (const ch of Array.from(text)) {
    if (ch.codePointAt(0) > 0xffff) continue;
    const record = { t: 'key', vk: kPacketKey, ch: ch === '\n' ? '\r' : ch };
    send({ ...record, down: true });
    send({ ...record, down: false });
  }
});

function sendSize() {
  const clamp = (v) => Math.max(320, Math.min(8192, Math.round(v)));
  send({ t: 'resize', w: clamp(window.innerWidth), h: clamp(window.innerHeight) });
}
window.addEventListener('resize', sendSize);

function handle(m) {
  if (m.t === 'frame') {
    updateWindow(m);
  } else if (m.t === 'gone') {
    const w = host.windows.get(m.win);
    if (w) w.el.remove();
    host.windows.delete(m.win);
  } else if (m.t === 'seq') {
    host.seq = m.n;
    document.body.dataset.seq = String(m.n);
  }
}

function connect() {
  const socket = new WebSocket(`ws://${location.host}/ws`);
  host.socket = socket;
  socket.onopen = () => {
    statusElement.textContent = '';
    sendSize();
  };
  socket.onmessage = (e) => handle(JSON.parse(e.data));
  socket.onclose = () => {
    statusElement.textContent = 'Связь с программой потеряна';
  };
}

document.fonts.load('12px HostFace').then(() => {
  for (const w of host.windows.values()) drawWindow(w);
});
keysElement.focus();
connect();
