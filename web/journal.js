// The data folder's journal. IndexedDB is written asynchronously, and a page that is reloaded, left or
// killed is gone before the write lands; localStorage is written at once. So every file the game writes
// in its data folder is also kept here, synchronously, with the time it was written (its mtime in the
// page's file system, which IndexedDB keeps too). At the next start, once IndexedDB has been read into
// the folder, `merge` puts back every journaled file that is newer than the folder's copy (or that the
// folder lacks), and the page writes those through to IndexedDB before the game starts.
//
// Only plain files right in the data folder are put back, whatever the journal holds: it is outside
// data, and a name from it never reaches another path. A file over 64 KB is not journaled (the saves are
// a few hundred bytes); IndexedDB alone keeps it.
//
// Loaded by the page before the game (--pre-js, after nothing else), and by node for its tests.
var DataJournal = (function() {
  var PREFIX = 'brickcrew-journal:';
  var MAX_BYTES = 64 * 1024;
  var warned = {};

  // One line per kind of trouble, not one per write.
  function warnOnce(kind, text) {
    if (warned[kind]) return;
    warned[kind] = true;
    console.warn('[storage] ' + text);
  }

  function defaultStorage() {
    try {
      return typeof localStorage !== 'undefined' ? localStorage : null;
    } catch (e) {
      return null;  // a page that forbids storage throws on the very access
    }
  }

  // Bytes as a string of char codes 0..255 (localStorage keeps strings), and back.
  function toText(bytes) {
    var out = '';
    for (var i = 0; i < bytes.length; i += 8192) out += String.fromCharCode.apply(null, bytes.subarray(i, i + 8192));
    return out;
  }
  function toBytes(text) {
    var out = new Uint8Array(text.length);
    for (var i = 0; i < text.length; i++) out[i] = text.charCodeAt(i) & 255;
    return out;
  }

  // The file's name when `path` is a plain file right in `folder`, else null.
  function nameIn(folder, path) {
    if (typeof path !== 'string' || path.lastIndexOf(folder + '/', 0) !== 0) return null;
    var name = path.slice(folder.length + 1);
    return /^[A-Za-z0-9_.-]+$/.test(name) && name !== '.' && name !== '..' ? name : null;
  }

  function mtimeOf(FS, path) {
    try {
      var st = FS.stat(path);
      return FS.isFile(st.mode) ? st.mtime.getTime() : null;
    } catch (e) {
      return null;  // not there
    }
  }

  return {
    PREFIX: PREFIX,
    MAX_BYTES: MAX_BYTES,

    // Keeps the file at `path` as it now stands.
    keep: function(FS, path, storage) {
      storage = storage || defaultStorage();
      if (!storage) return;
      try {
        var st = FS.stat(path);
        if (!FS.isFile(st.mode) || st.size > MAX_BYTES) {
          storage.removeItem(PREFIX + path);
          return;
        }
        var entry = {mtime: st.mtime.getTime(), data: toText(FS.readFile(path))};
        storage.setItem(PREFIX + path, JSON.stringify(entry));
      } catch (e) {
        warnOnce('keep', 'cannot keep ' + path + ' in the journal: ' + e);
      }
    },

    // Puts back every journaled file of `folder` newer than the folder's own copy; returns their names.
    merge: function(FS, folder, storage) {
      storage = storage || defaultStorage();
      var put = [];
      if (!storage) return put;
      var keys = [];
      try {
        for (var i = 0; i < storage.length; i++) keys.push(storage.key(i));
      } catch (e) {
        warnOnce('read', 'cannot read the journal: ' + e);
        return put;
      }
      keys.forEach(function(key) {
        if (!key || key.lastIndexOf(PREFIX, 0) !== 0) return;
        var path = key.slice(PREFIX.length);
        var name = nameIn(folder, path);
        if (!name) return;  // another folder's, or no plain name: never written anywhere
        var entry = null;
        try {
          entry = JSON.parse(storage.getItem(key));
        } catch (e) {
          entry = null;
        }
        if (!entry || typeof entry.mtime !== 'number' || !isFinite(entry.mtime) || typeof entry.data !== 'string') {
          warnOnce('damaged', 'a damaged journal entry for ' + path + ' is dropped');
          storage.removeItem(key);
          return;
        }
        var have = mtimeOf(FS, path);
        if (have !== null && have >= entry.mtime) return;
        try {
          FS.writeFile(path, toBytes(entry.data));
          // The journal's own time, so IndexedDB and the journal agree on what this copy is.
          FS.utime(path, entry.mtime, entry.mtime);
          put.push(name);
        } catch (e) {
          warnOnce('put', 'cannot put ' + path + ' back from the journal: ' + e);
        }
      });
      return put.sort();
    }
  };
})();
if (typeof Module !== 'undefined') Module['DataJournal'] = DataJournal;
if (typeof module !== 'undefined' && module.exports) module.exports = DataJournal;
