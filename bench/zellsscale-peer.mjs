// The requests of bench_zellsscale through a JSON-RPC client, for zells on
// the Zel documents or for the JavaScript peer on the same code as a script,
// so that both figures come from one client in one run:
//   node zellsscale-peer.mjs zel PATH/TO/zells
//   node zellsscale-peer.mjs js PEER_SERVER [args...]
// (the peer's command as the peers' README gives it). The peer checks a
// script's names only when the script asks for it: PEER_CHECK_LINE, when set,
// is written as the first line of its lint document. USAGE_LINES, when set,
// is the number of lines that read the property (100,000 by default).
// Prints the milliseconds of: the open to its first diagnostics and a
// one-character edit to the next (10,000 methods reading a name found
// nowhere), references and rename of a property read on every line,
// definition and completion at the end of a 3,000-part member chain.
// The first diagnostics of the methods' document count once they hold its
// findings.
import { spawn } from 'child_process';
import fs from 'fs';
import os from 'os';
import path from 'path';
import { pathToFileURL } from 'url';

import { connect } from './peerrpc.mjs';

const [kind, server, ...args] = process.argv.slice(2);
if ((kind !== 'zel' && kind !== 'js') || !server) {
  console.error('usage: node zellsscale-peer.mjs zel|js SERVER [args...]');
  process.exit(2);
}
const zel = kind === 'zel';
const usageLines = Number(process.env.USAGE_LINES || 100000);
const usageLabel = usageLines.toLocaleString('en-US');
const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'zellsscale-'));

// Each document with the places the requests ask at (0-based line, character).
function unknownNames() {
  let text = zel ? 'import VyrBrisk\nItem {\n' : (process.env.PEER_CHECK_LINE || '//') + '\nclass Doc {\n';
  for (let i = 0; i < 10000; i++)
    text += `    ${zel ? 'function ' : ''}method${i}() {\n        return unknown${i} + 1\n    }\n`;
  // "        return unknown0": the digit after "unknown".
  return { text: text + '}\n', edit: { line: 3, character: 22 } };
}
function usages() {
  const head = zel ? 'import VyrBrisk\nItem {\n    id: root\n    property int value: 0\n    function total() {\n'
                   : 'const root = { value: 0 };\n\n\n\nfunction total() {\n';
  let text = head + '        let s = 0\n';
  for (let i = 0; i < usageLines; i++) text += '        s += root.value\n';
  text += '        return s\n    }\n' + (zel ? '}\n' : '');
  return { text, at: zel ? { line: 3, character: 17 } : { line: 0, character: 15 } };
}
function chain() {
  let line = zel ? '    width: root' : 'const w = root';
  for (let i = 2; i < 3000; i++) line += '.parent';
  line += '.width';
  const head = zel ? 'import VyrBrisk\nItem {\n    id: root\n'
                   : 'class Node {\n    /** @type {Node} */ parent = this;\n    width = 0;\n}\nconst root = new Node();\n';
  const lineNumber = zel ? 3 : 5;
  return { text: head + line + '\n' + (zel ? '}\n' : ''), line: lineNumber, length: line.length };
}

// `findings`: the document has some, and its diagnostics count once they hold them.
async function withServer(name, text, findings, run) {
  const file = path.join(folder, name + (zel ? '.zel' : '.js'));
  fs.writeFileSync(file, text);
  const uri = pathToFileURL(file).href;
  const child = spawn(server, args, { stdio: ['pipe', 'pipe', 'ignore'] });
  const conn = connect(child);
  let waiting = null;
  conn.onNotification('textDocument/publishDiagnostics', p => {
    // The peer first publishes an empty list, then its findings.
    if (p.uri === uri && waiting && (!findings || p.diagnostics.length > 0)) { const w = waiting; waiting = null; w(p); }
  });
  conn.onRequest('workspace/configuration', p => p.items.map(() => null));
  const root = pathToFileURL(folder).href;
  await conn.sendRequest('initialize', { processId: process.pid, rootUri: root,
    workspaceFolders: [{ uri: root, name: 'root' }], capabilities: { textDocument: { publishDiagnostics: {} } } });
  conn.sendNotification('initialized', {});
  const diagnostics = () => new Promise(resolve => { waiting = resolve; });
  const opened = diagnostics();
  const start = performance.now();
  conn.sendNotification('textDocument/didOpen', { textDocument: { uri, languageId: zel ? 'zel' : 'javascript', version: 1, text } });
  await opened;
  const openMs = performance.now() - start;
  await run({ conn, uri, openMs, diagnostics });
  await conn.sendRequest('shutdown');
  const ended = new Promise(resolve => child.once('exit', resolve));
  child.kill();
  await ended;
}

async function timed(label, fn, times = 3) {
  const all = [];
  for (let i = 0; i < times; i++) {
    const s = performance.now();
    try { await fn(); } catch (e) { console.log(`  ${label.padEnd(28)} failed: ${String(e.message).split('\n')[0]}`); return; }
    all.push(performance.now() - s);
  }
  all.sort((a, b) => a - b);
  console.log(`  ${label.padEnd(28)} median ${all[Math.floor(all.length / 2)].toFixed(1)} ms  max ${all[all.length - 1].toFixed(1)} ms`);
}

console.log(`${path.basename(server)} (${kind})`);
const lint = unknownNames();
await withServer('lint', lint.text, true, async ({ conn, uri, openMs, diagnostics }) => {
  console.log(`  ${'open to first diagnostics'.padEnd(28)} ${openMs.toFixed(1)} ms`);
  let version = 1;
  await timed('edit to its diagnostics', async () => {
    ++version;
    const next = diagnostics();
    conn.sendNotification('textDocument/didChange', { textDocument: { uri, version },
      contentChanges: [{ range: { start: lint.edit, end: { line: lint.edit.line, character: lint.edit.character + 1 } },
                         text: version % 2 ? '0' : '1' }] });
    await next;
  });
});
const used = usages();
await withServer('usages', used.text, false, async ({ conn, uri }) => {
  const textDocument = { uri };
  await timed(`references (${usageLabel} lines)`, async () => {
    const r = await conn.sendRequest('textDocument/references', { textDocument, position: used.at, context: { includeDeclaration: true } });
    if (!r || r.length < usageLines) throw new Error(`references: ${r ? r.length : 'none'}`);
  });
  await timed(`rename (${usageLabel} lines)`, () => conn.sendRequest('textDocument/rename', { textDocument, position: used.at, newName: 'amount' }));
});
const members = chain();
await withServer('chain', members.text, false, async ({ conn, uri }) => {
  const textDocument = { uri };
  await timed('definition (3,000 parts)', () => conn.sendRequest('textDocument/definition', { textDocument, position: { line: members.line, character: members.length - 1 } }), 5);
  await timed('completion (3,000 parts)', () => conn.sendRequest('textDocument/completion', { textDocument, position: { line: members.line, character: members.length } }), 5);
});
fs.rmSync(folder, { recursive: true, force: true });
setTimeout(() => process.exit(0), 200);
