// The rows of bench_zellsrequests on the JavaScript peer (a JavaScript
// language server over standard input/output), on JavaScript of the same
// shape: a hover sent right after a one-character edit of an object of
// 10,000 methods that each read a name found nowhere; hovers on a 10-line
// file right after a change of a 20,000-line file; the cancellation of a
// references request of a property used on every line of a 100,000-line
// file, 20 ms after the request (time from "$/cancelRequest" to the answer).
// Usage: node peer_requestwaits.mjs SERVER [args...]
//   SERVER is the peer's command (see the peers' README), its arguments after.
import { spawn } from 'child_process';
import fs from 'fs';
import os from 'os';
import path from 'path';
import { pathToFileURL } from 'url';

import { connect } from './peerrpc.mjs';

const [server, ...serverArgs] = process.argv.slice(2);
if (!server) {
  console.error('usage: node peer_requestwaits.mjs SERVER [args...]');
  process.exit(2);
}
const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'peer-requestwaits-'));

function quantiles(name, times) {
  const s = [...times].sort((x, y) => x - y);
  const q = f => s[Math.min(s.length - 1, Math.floor(f * s.length))];
  console.log(`${name.padEnd(24)} n=${String(s.length).padStart(3)}  p50 ${q(0.5).toFixed(1)} ms  p99 ${q(0.99).toFixed(1)} ms  max ${s[s.length - 1].toFixed(1)} ms`);
}

async function start() {
  // In a process group of its own, so that its helper processes end with it.
  const child = spawn(server, serverArgs, { stdio: ['pipe', 'pipe', 'ignore'], detached: true });
  const conn = connect(child);
  const peer = { child, conn };
  conn.onRequest('workspace/configuration', p => p.items.map(() => null));
  const root = pathToFileURL(dir).href;
  await conn.sendRequest('initialize', { processId: process.pid, rootUri: root, workspaceFolders: [{ uri: root, name: 'root' }], capabilities: {} });
  conn.sendNotification('initialized', {});
  return peer;
}

async function stop({ child }) {
  process.kill(-child.pid, 'SIGKILL');
}

function open(conn, name, text) {
  const file = path.join(dir, name);
  fs.writeFileSync(file, text);
  const uri = pathToFileURL(file).href;
  conn.sendNotification('textDocument/didOpen', { textDocument: { uri, languageId: 'javascript', version: 1, text } });
  return uri;
}

function edit(conn, uri, version, line, character, text) {
  conn.sendNotification('textDocument/didChange', {
    textDocument: { uri, version },
    contentChanges: [{ range: { start: { line, character }, end: { line, character: character + 1 } }, text }] });
}

async function hoverWithEdit() {
  const peer = await start();
  let text = 'const root = {\n';
  for (let i = 0; i < 10000; i++) text += `  m${i}() {\n    return missing${i} + 1;\n  },\n`;
  text += '};\n';
  const uri = open(peer.conn, 'methods.js', text);
  await peer.conn.sendRequest('textDocument/hover', { textDocument: { uri }, position: { line: 1, character: 3 } });
  const times = [];
  for (let version = 2; version < 22; version++) {
    const s = performance.now();
    // Line 2 is "    return missing0 + 1;": its "1" goes 1 -> 2 -> 1 ...
    edit(peer.conn, uri, version, 2, 23, version % 2 ? '1' : '2');
    await peer.conn.sendRequest('textDocument/hover', { textDocument: { uri }, position: { line: 1 + 3 * (version % 100), character: 3 } });
    times.push(performance.now() - s);
  }
  quantiles('hover with edit', times);
  await stop(peer);
}

async function hoverWhileParsing() {
  const peer = await start();
  const small = open(peer.conn, 'small.js', 'const root = {\n  width: 100,\n  height: 50,\n};\nfunction area(r) {\n  return r.width * r.height;\n}\nconst inner = { width: root.width };\narea(inner);\nexport { root };\n');
  let text = 'const rows = [];\n';
  // Each row adds six lines to the two of the text's start.
  for (let i = 0, lines = 2; lines < 20000; i++, lines += 6)
    text += `const rect${i} = { count: ${i} * 2, width: ${i} / 2, color: ${i} > 10 ? "red" : "blue" };\nfunction reset${i}(a, b) {\n  rect${i}.count = a + b;\n  return rect${i}.count;\n}\nrows.push(rect${i});\n`;
  const large = open(peer.conn, 'large.js', text);
  await peer.conn.sendRequest('textDocument/hover', { textDocument: { uri: large }, position: { line: 1, character: 7 } });
  const times = [];
  for (let version = 2; version < 12; version++) {
    // Line 1 is "const rect0 = ...": its "0" goes 0 -> 1 -> 0 ...
    edit(peer.conn, large, version, 1, 10, version % 2 ? '0' : '1');
    for (let i = 0; i < 20; i++) {
      const s = performance.now();
      await peer.conn.sendRequest('textDocument/hover', { textDocument: { uri: small }, position: { line: 7, character: 30 } });
      times.push(performance.now() - s);
    }
    await peer.conn.sendRequest('textDocument/hover', { textDocument: { uri: large }, position: { line: 1, character: 7 } });
  }
  quantiles('hover while parsing', times);
  await stop(peer);
}

async function cancelReferences() {
  const peer = await start();
  let text = 'const root = { p: 1 };\n';
  for (let i = 0; i < 100000; i++) text += `const q${i} = root.p + 1;\n`;
  const uri = open(peer.conn, 'uses.js', text);
  await peer.conn.sendRequest('textDocument/hover', { textDocument: { uri }, position: { line: 0, character: 15 } });
  const times = [];
  for (let i = 0; i < 10; i++) {
    const answer = peer.conn.sendRequest('textDocument/references', { textDocument: { uri }, position: { line: 0, character: 15 }, context: { includeDeclaration: true } }).catch(() => null);
    const id = peer.conn.lastId;
    await new Promise(r => setTimeout(r, 20));
    const s = performance.now();
    peer.conn.sendNotification('$/cancelRequest', { id });
    await answer;
    times.push(performance.now() - s);
  }
  quantiles('cancel references', times);
  await stop(peer);
}

await hoverWithEdit();
await hoverWhileParsing();
await cancelReferences();
fs.rmSync(dir, { recursive: true, force: true });
process.exit(0);
