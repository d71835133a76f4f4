// Runs before the game: the data folder is the page's IndexedDB, read into memory before main starts, so
// the game finds its save where it always does. Writes are pushed back as they happen (storage_web.cpp).
Module['preRun'] = Module['preRun'] || [];
Module['preRun'].push(function() {
  var folder = '/BrickCrew';
  FS.mkdir(folder);
  FS.mount(IDBFS, {}, folder);
  addRunDependency('brick-data-folder');
  FS.syncfs(true, function(err) {
    // Without IndexedDB (a private window that forbids it) the game still runs, on a folder in memory.
    if (err) console.warn('[storage] cannot read the data folder: ' + err);
    removeRunDependency('brick-data-folder');
  });
});
