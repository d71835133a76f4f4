// The data folder's journal (web/journal.js) under node: what a start puts back from localStorage over
// what IndexedDB gave the folder. A small file system and storage stand in for emscripten's and the
// page's, with the calls the journal uses.
//   node --test tests/web/journal_test.js
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const path = require('node:path');

const Journal = require(path.join(__dirname, '..', '..', 'web', 'journal.js'));
const FOLDER = '/BrickCrew';
const FILE_MODE = 0o100644, DIR_MODE = 0o40755;

// A folder of files with their mtimes (ms), as emscripten's FS shows them.
function fileSystem(files) {
  const nodes = new Map();
  let clock = 1000000;
  for (const [p, f] of Object.entries(files || {})) nodes.set(p, {data: Buffer.from(f.text, 'latin1'), mtime: f.mtime, mode: FILE_MODE});
  return {
    nodes,
    isFile: (mode) => (mode & 0o170000) === 0o100000,
    stat(p) {
      const n = nodes.get(p);
      if (!n) throw new Error('ENOENT ' + p);
      return {mode: n.mode, size: n.data.length, mtime: new Date(n.mtime)};
    },
    readFile(p) {
      const n = nodes.get(p);
      if (!n) throw new Error('ENOENT ' + p);
      return new Uint8Array(n.data);
    },
    writeFile(p, bytes) {
      if (!p.startsWith(FOLDER + '/') || p.slice(FOLDER.length + 1).includes('/')) throw new Error('ENOENT ' + p);
      nodes.set(p, {data: Buffer.from(bytes), mtime: ++clock, mode: FILE_MODE});
    },
    utime(p, a, m) { nodes.get(p).mtime = Math.max(a, m); },
    text(p) { return nodes.has(p) ? nodes.get(p).data.toString('latin1') : null; },
  };
}

// localStorage's calls; `full` makes every write fail as a full quota does.
function storage(entries, full) {
  const m = new Map(Object.entries(entries || {}));
  return {
    get length() { return m.size; },
    key: (i) => [...m.keys()][i] ?? null,
    getItem: (k) => (m.has(k) ? m.get(k) : null),
    setItem(k, v) {
      if (full) throw new Error('QuotaExceededError');
      m.set(k, String(v));
    },
    removeItem: (k) => m.delete(k),
    map: m,
  };
}

const entry = (text, mtime) => JSON.stringify({mtime, data: text});
const SAVE = FOLDER + '/GameData.txt';

test('a start puts back what the journal has newer than the folder, and only that', () => {
  const cases = [
    // what, the folder's copy, the journal's, what the folder holds after, put back
    ['journal newer', {text: 'old', mtime: 100}, entry('new', 200), 'new', ['GameData.txt']],
    ['folder newer', {text: 'new', mtime: 300}, entry('old', 200), 'new', []],
    ['the same write', {text: 'same', mtime: 200}, entry('same', 200), 'same', []],
    ['folder lacks it', null, entry('new', 200), 'new', ['GameData.txt']],
    ['damaged entry', {text: 'kept', mtime: 100}, '{"mtime": 9e99, "da', 'kept', []],
    ['entry without a time', {text: 'kept', mtime: 100}, JSON.stringify({data: 'x'}), 'kept', []],
  ];
  for (const [what, have, journaled, want, put] of cases) {
    const fs = fileSystem(have ? {[SAVE]: have} : {});
    const ls = storage({[Journal.PREFIX + SAVE]: journaled});
    assert.deepStrictEqual(Journal.merge(fs, FOLDER, ls), put, what);
    assert.strictEqual(fs.text(SAVE), want, what);
    if (put.length) {
      // The journal's own time, so the write-through and the journal agree on this copy.
      assert.strictEqual(fs.stat(SAVE).mtime.getTime(), 200, what);
    }
    if (what.startsWith('damaged') || what.startsWith('entry without')) {
      assert.ok(!ls.map.has(Journal.PREFIX + SAVE), what + ': dropped from the journal');
    }
  }
});

test('a journal entry never writes outside the data folder', () => {
  const names = ['/Other/GameData.txt', FOLDER + '/../etc/passwd', FOLDER + '/sub/GameData.txt', FOLDER + '/..',
                 FOLDER + '/', FOLDER + 'X/GameData.txt', FOLDER + '/a b'];
  const entries = {};
  for (const n of names) entries[Journal.PREFIX + n] = entry('evil', 200);
  entries['unrelated'] = 'left alone';
  const fs = fileSystem({});
  const ls = storage(entries);
  assert.deepStrictEqual(Journal.merge(fs, FOLDER, ls), []);
  assert.strictEqual(fs.nodes.size, 0);
  assert.strictEqual(ls.getItem('unrelated'), 'left alone');
});

test('keeping a file and putting it back gives the same bytes, the save and the session alike', () => {
  const bytes = Buffer.alloc(256);
  for (let i = 0; i < 256; i++) bytes[i] = i;
  const files = {
    [SAVE]: {text: '{"totalMoney":12.5,"worker2":3}', mtime: 500},
    [FOLDER + '/session.json']: {text: bytes.toString('latin1'), mtime: 600},
  };
  const ls = storage({});
  const fs = fileSystem(files);
  for (const p of Object.keys(files)) Journal.keep(fs, p, ls);
  // The next start: IndexedDB had neither (the page was gone before its push).
  const next = fileSystem({});
  assert.deepStrictEqual(Journal.merge(next, FOLDER, ls), ['GameData.txt', 'session.json']);
  for (const p of Object.keys(files)) {
    assert.strictEqual(next.text(p), fs.text(p), p);
    assert.strictEqual(next.stat(p).mtime.getTime(), files[p].mtime, p);
  }
});

test('a large file is left to IndexedDB, and a full storage costs one warning, not the write', () => {
  const big = FOLDER + '/analytics.jsonl';
  const fs = fileSystem({[big]: {text: 'x'.repeat(Journal.MAX_BYTES + 1), mtime: 700}});
  const ls = storage({[Journal.PREFIX + big]: entry('older', 100)});
  Journal.keep(fs, big, ls);
  assert.ok(!ls.map.has(Journal.PREFIX + big), 'an older, smaller copy of it does not stay to win later');

  const warnings = [];
  const warn = console.warn;
  console.warn = (text) => warnings.push(text);
  try {
    const small = fileSystem({[SAVE]: {text: '{}', mtime: 800}});
    const full = storage({}, true);
    for (let i = 0; i < 5; i++) Journal.keep(small, SAVE, full);
  } finally {
    console.warn = warn;
  }
  assert.strictEqual(warnings.length, 1, warnings.join('\n'));
});
