// Runs before the game: the data folder is the page's IndexedDB, read into memory before main starts, so
// the game finds its save where it always does. Writes are pushed back as they happen (storage_web.cpp),
// and kept at once in the journal (web/journal.js), which the start merges in before the game reads the
// folder. One tab plays at a time: two would each save over the other's progress, as two programs on one
// data folder would on the desktop, so a second tab waits until the first is closed.
Module['preRun'] = Module['preRun'] || [];
Module['preRun'].push(function() {
  var folder = '/BrickCrew';
  addRunDependency('brick-data-folder');
  // Ask the browser not to evict the save under pressure or after days unused. It may say no (it
  // decides by how the site is used); the game plays the same either way.
  if (navigator.storage && navigator.storage.persist) {
    navigator.storage.persist().then(function(granted) {
      Module['brickPersisted'] = granted;
    }, function() {});
  }
  function ready() { removeRunDependency('brick-data-folder'); }
  function mount() {
    FS.mkdir(folder);
    FS.mount(IDBFS, {}, folder);
    FS.syncfs(true, function(err) {
      // Without IndexedDB (a private window that forbids it) the game still runs, on a folder in memory.
      if (err) console.warn('[storage] cannot read the data folder: ' + err);
      // 1. What the journal has newer than IndexedDB (a page left before its last push landed) is put
      //    back, 2. and written through before the game starts, so both agree again.
      var put = DataJournal.merge(FS, folder);
      Module['brickJournalPut'] = put;
      if (!put.length || err) {
        ready();
        return;
      }
      console.log('[storage] put back from the journal: ' + put.join(', '));
      FS.syncfs(false, function(err2) {
        if (err2) console.warn('[storage] cannot write the journal through: ' + err2);
        ready();
      });
    });
  }
  if (!navigator.locks) {
    mount();
    return;
  }
  // The lock is the tab's for as long as the page lives; the browser lets it go with the page.
  navigator.locks.request('brickcrew-data-folder', {ifAvailable: true}, function(lock) {
    if (lock) {
      mount();
      return new Promise(function() {});
    }
    if (Module['onBusy']) Module['onBusy']();
    return navigator.locks.request('brickcrew-data-folder', function() {
      if (Module['onFree']) Module['onFree']();
      mount();
      return new Promise(function() {});
    });
  });
});
